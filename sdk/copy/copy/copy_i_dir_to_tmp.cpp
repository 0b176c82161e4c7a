#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "copy_internal.h"
#include "orva/errcheck.h"
#include "orva/share.h"

namespace orvacopy {

int DirToTmp(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, Run *pRun, struct stat *pstStaged)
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
    // Made private, then writable by all and sticky once it is known to be
    // the one made: others may write the folder around it.
    int fdTmp = -1;
    if (ORVAShareSetDestFolder(szTmp, 0, 0700) != 0 || (fdTmp = ShareTmpDirOpen(szTmp, 0)) < 0 ||
        fchmod(fdTmp, 01777) != 0) {
        ORVA_LOG("Failed to mkdir = %s, orvaerr=[0x%04X]", szTmp, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_TMP_PREPARE);
        if (fdTmp >= 0) {
            close(fdTmp);
        }
        return -1;
    }
    if (ORVACopyIStagedClear(fdTmp, szName, szPlace) != 0) {
        close(fdTmp);
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szPlace, OLIBCErrGet());
        return -1;
    }
    // Only a whole copy may replace the source later: a skipped entry or a
    // cancel fails the staging, and the staged copy must be on disk. It is
    // known from now on as the folder found in root's "@tmp", with the
    // record of what it took.
    struct stat st;
    const bool fTaken = Stage(szSrc, szPlace, fdTmp, szName, pOpt, pRun, &st) == 0;
    close(fdTmp);
    if (!fTaken) {
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        (void)SHAREIRemoveDir(szPlace, 0);
        ORVA_LOG("Failed to copy share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szSrc, szPlace,
                 OLIBCErrGet());
        return -1;
    }
    if (pstStaged != nullptr) {
        *pstStaged = st;
    }
    return 0;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirToTmp(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt)
{
    orvacopy::Run run;
    return orvacopy::DirToTmp(szSrc, szDst, pOpt, &run, nullptr);
}
