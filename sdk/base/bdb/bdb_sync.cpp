/*
 * Has the engine write its cached changes to the file. EROFS is tested here because the shared
 * mapping in OLIBCBdbIErrCode has no case for it.
 */
#include <errno.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbSync(OLIBBDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->db, -1);
    if (pDb->db->sync(pDb->db, 0) != 0) {
        const int err = errno;
        ORVA_LOG("errno=%d/%m, db->sync failed.", err);
        ORVA_ERR_SET(err == EROFS ? ORVA_ERR_READ_ONLY_FS : OLIBCBdbIErrCode(err, true, ORVA_ERR_WRITE));
        return -1;
    }
    return 0;
}
