/*
 * Deletes by key alone: without flags, db->del removes all records stored under the key.
 * OLIBCBdbDeleteOne is the choice for a single record among duplicates.
 */
#include <errno.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbDelete(OLIBBDB *pDb, const void *pKey, size_t cbKey)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->db, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pKey && 0 != cbKey, -1);
    DBT key = {const_cast<void *>(pKey), cbKey};
    const int ret = pDb->db->del(pDb->db, &key, 0);
    if (ret < 0) {
        const int err = errno;
        ORVA_LOG("errno=%d/%m, db->del failed.", err);
        ORVA_ERR_SET(OLIBCBdbIErrCode(err, true, ORVA_ERR_DB_DEL));
        return -1;
    }
    // A positive result means the key was absent, which callers can tell from a failure by the
    // error code.
    if (ret > 0) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    return 0;
}
