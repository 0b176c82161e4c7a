#include <sys/stat.h>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/share_move.h"
#include "share_move_internal.h"

extern "C" int ShareMoveCopyToTmp(const char *szSrc, const char *szDst, ORVACOPYOPT *pOpt)
{
    orvashmove::Names names;
    if (orvashmove::CheckPaths(szSrc, szDst, true, true, &names, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    struct stat st;
    const bool fNewTmp = lstat(names.szTmp, &st) != 0;
    // The copy goes below "@tmp": a link there would take it anywhere.
    if (ORVAShareSetDestFolder(names.szTmp, 1, 0777) != 0 || lstat(names.szTmp, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ORVA_LOG("Failed to mkdir = %s, orvaerr=[0x%04X]", names.szTmp, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_TMP_PREPARE);
        return -1;
    }
    if (fNewTmp) {
        (void)chmod(names.szTmp, 0777);  // the mode whatever the umask
    }
    if (orvashmove::RemoveTree(names.szStaged) != 0) {
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", names.szStaged, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    // Only a whole copy may later replace the source: a cancel or any failed
    // entry fails the step, and the partial copy goes.
    if (orvashmove::WholeCopy(szSrc, names.szStaged, pOpt) != 0) {
        const uint32_t err = OLIBCErrGet();
        if (orvashmove::RemoveTree(names.szStaged) != 0) {
            ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", names.szStaged);
        }
        ORVA_LOG("Failed to copy share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szSrc, names.szStaged,
                 err);
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        return -1;
    }
    return 0;
}
