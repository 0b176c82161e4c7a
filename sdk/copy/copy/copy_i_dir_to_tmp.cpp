#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "copy_internal.h"
#include "orva/errcheck.h"
#include "orva/share.h"

namespace orvacopy {

int DirToTmp(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, Run *pRun)
{
    if (szSrc == nullptr || szDst == nullptr || szSrc[0] == '\0' || szDst[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Parameters error.");
        return -1;
    }
    char szParent[kPath], szName[kPath], szTmp[kPath], szPlace[kPath];
    if (ParentOf(szDst, szParent, sizeof(szParent)) != 0 || LastOf(szSrc, szName, sizeof(szName)) != 0 ||
        snprintf(szTmp, sizeof(szTmp), "%s/@tmp", szParent) >= kPath ||
        snprintf(szPlace, sizeof(szPlace), "%s/%s", szTmp, szName) >= kPath) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        return -1;
    }
    if (ORVAShareSetDestFolder(szTmp, 0, 0777) != 0) {
        ORVA_LOG("Failed to mkdir = %s, orvaerr=[0x%04X]", szTmp, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_TMP_PREPARE);
        return -1;
    }
    if (SHAREIRemoveDir(szPlace, 0) == -1) {
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szPlace, OLIBCErrGet());
        return -1;
    }
    // Only a whole copy may replace the source later: a skipped entry or a
    // cancel fails the staging, and the staged copy must be on disk.
    const int rc = Directory(szSrc, szPlace, pOpt, pRun);
    if (rc != 0 || pRun->fCancelled || pRun->fFailed || ORVACopyISyncFs(szPlace) != 0) {
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        (void)SHAREIRemoveDir(szPlace, 0);
        ORVA_LOG("Failed to copy share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szSrc, szPlace,
                 OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirToTmp(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt)
{
    orvacopy::Run run;
    return orvacopy::DirToTmp(szSrc, szDst, pOpt, &run);
}
