#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/share_move.h"
#include "share_move_internal.h"

namespace orvashmove {

int CopyToTmp(const char *szSrc, const char *szDst, ORVACOPYOPT *pOpt, struct stat *pstStaged)
{
    Names names;
    if (CheckPaths(szSrc, szDst, true, true, &names, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    // The copy goes below root's own "@tmp", never through a link; it is
    // writable by all and sticky, so no one else renames root's entries.
    const int fdTmp = ShareTmpDirOpen(names.szTmp, 01777);
    if (fdTmp < 0) {
        ORVA_LOG("Failed to mkdir = %s, orvaerr=[0x%04X]", names.szTmp, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_TMP_PREPARE);
        return -1;
    }
    if (ORVACopyIStagedClear(fdTmp, names.szName, names.szStaged) != 0) {
        close(fdTmp);
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", names.szStaged, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    // Only a whole copy may later replace the source: a cancel or any failed
    // entry fails the step, and the partial copy goes. The copy is known
    // from now on as the folder found in root's "@tmp", with the record of
    // what it took.
    const ORVACOPYOPT opt = WholeOpts(pOpt);
    struct stat st;
    const int rc = ORVACopyIDirStage(szSrc, names.szStaged, fdTmp, names.szName, &opt, &st);
    close(fdTmp);
    if (rc != 0) {
        const uint32_t err = OLIBCErrGet();
        if (RemoveTree(names.szStaged) != 0) {
            ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", names.szStaged);
        }
        ORVA_LOG("Failed to copy share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szSrc, names.szStaged,
                 err);
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        return -1;
    }
    if (pstStaged != nullptr) {
        *pstStaged = st;
    }
    return 0;
}

}  // namespace orvashmove

extern "C" int ShareMoveCopyToTmp(const char *szSrc, const char *szDst, ORVACOPYOPT *pOpt)
{
    return orvashmove::CopyToTmp(szSrc, szDst, pOpt, nullptr);
}
