/*
 * Closes the database and frees its handle. The handle is gone even when -1 comes back, so the
 * caller must not use or close it again.
 */
#include <errno.h>
#include <stdlib.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbClose(OLIBBDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    int ret = 0;
    if (pDb->db != nullptr) {
        // The close writes the cached pages: its failure may lose records.
        if (pDb->db->close(pDb->db) != 0) {
            // Saved at once, because logging may change errno.
            const int err = errno;
            ORVA_LOG("errno=%d/%m, db->close failed.", err);
            ORVA_ERR_SET(err == EROFS ? ORVA_ERR_READ_ONLY_FS : OLIBCBdbIErrCode(err, true, ORVA_ERR_WRITE));
            ret = -1;
        }
        pDb->db = nullptr;
    }
    free(pDb);
    return ret;
}
