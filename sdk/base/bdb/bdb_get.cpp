/*
 * Fetches one value by key from the engine and passes it to OLIBCBdbDbtCopyout for the caller. A
 * negative answer from the engine is a failure and a positive one a missing key; each sets its own
 * error code.
 */
#include <errno.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbGet(OLIBBDB *pDb, const void *pKey, size_t cbKey, void **ppValue, size_t *pcbValue)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->db, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pKey && 0 != cbKey, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppValue && ((void *)0) != pcbValue, -1);
    DBT key = {const_cast<void *>(pKey), cbKey};
    DBT value = {nullptr, 0};
    const int ret = pDb->db->get(pDb->db, &key, &value, 0);
    if (ret < 0) {
        // Kept at once, since later calls may change errno.
        const int err = errno;
        ORVA_LOG("errno=%d/%m, db->get failed.", err);
        ORVA_ERR_SET(OLIBCBdbIErrCode(err, false, ORVA_ERR_DB_GET));
        return -1;
    }
    if (ret > 0) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    return OLIBCBdbDbtCopyout(&value, ppValue, pcbValue, 1);
}
