#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "copy_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"
#include "orva/share.h"

extern "C" int ORVACopyIDirFromTmp(const char *szSrc, const char *szDst, int fKeepSource)
{
    using orvacopy::kPath;
    if (szSrc == nullptr || szDst == nullptr || szSrc[0] == '\0' || szDst[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Parameters error.");
        return -1;
    }
    char szParent[kPath], szName[kPath], szStaged[kPath];
    if (orvacopy::ParentOf(szDst, szParent, sizeof(szParent)) != 0 ||
        orvacopy::LastOf(szDst, szName, sizeof(szName)) != 0 ||
        snprintf(szStaged, sizeof(szStaged), "%s/@tmp/%s", szParent, szName) >= kPath) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        return -1;
    }
    bool fFailed = false;
    struct stat st;
    // "mv" onto a folder that is still there would put the copy inside it.
    if (SHAREIRemoveDir(szDst, 0) == -1 || lstat(szDst, &st) == 0) {
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        fFailed = true;
    } else if (OLIBCProcExec("/bin/mv", "-f", szStaged, szDst, nullptr) != 0) {
        ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szStaged, szDst,
                 OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        fFailed = true;
    }
    if (fFailed) {
        (void)SHAREIRemoveDir(szStaged, 0);
        if (lstat(szStaged, &st) == 0) {
            ORVA_LOG("Failed to remove the dir which path = %s and type = [0]", szStaged);
        }
        return -1;
    }
    if (chmod(szDst, 0777) != 0) {
        ORVA_LOG("chmod(%s) (errno:%d %m)", szDst, errno);
    }
    if (!fKeepSource) {
        // The move into place must be on disk before the only other copy goes.
        if (ORVACopyISyncFs(szDst) != 0) {
            ORVA_LOG("syncfs(%s) (errno:%d %m)", szDst, errno);
            ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
            return -1;
        }
        (void)SHAREIRemoveDir(szSrc, 0);
        if (lstat(szSrc, &st) == 0) {
            ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", szSrc);
        }
    }
    return 0;
}
