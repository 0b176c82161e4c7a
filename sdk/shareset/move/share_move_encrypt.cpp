#include <errno.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/share_move.h"
#include "share_move_internal.h"

namespace {

// Takes out of the destination what this step put there; the folder itself
// (the mounted encrypted view) and what stood in it before stay.
void RemoveCopied(const char *szDst, const std::vector<std::string> &before)
{
    if (orvashmove::RemoveEntries(szDst, before) != 0) {
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
    }
}

}  // namespace

extern "C" int ShareMoveEncrypt(const char *szSrc, const char *szDst, ORVACOPYOPT *pOpt)
{
    orvashmove::Names names;
    if (orvashmove::CheckPaths(szSrc, szDst, true, true, &names, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    std::vector<std::string> before;
    if (orvashmove::ListNames(szDst, &before) != 0) {
        ORVA_LOG("Failed to copy share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szSrc, szDst,
                 OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        return -1;
    }
    const ORVACOPYOPT opt = orvashmove::WholeOpts(pOpt);
    ORVACOPYTAKEN *pTaken = nullptr;
    if (ORVACopyIDirTake(szSrc, szDst, &opt, &pTaken) != 0) {
        const uint32_t err = OLIBCErrGet();
        RemoveCopied(szDst, before);
        ORVA_LOG("Failed to copy share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szSrc, szDst, err);
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        return -1;
    }
    orva::ScopeExit freeTaken([&] { ORVACopyITakenFree(pTaken); });
    // The copy must be on disk before the clear source goes.
    if (ORVACopyISyncFs(szDst) != 0) {
        ORVA_LOG("syncfs(%s) (errno:%d %m)", szDst, errno);
        RemoveCopied(szDst, before);
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        return -1;
    }
    // A source that cannot leave would stay as a clear copy beside the
    // shares: the step fails with the source in place and the copy taken out.
    char szMoved[orvashmove::kPath];
    if (ORVAShareMove2Tmp(szSrc, szMoved, sizeof(szMoved)) != 0) {
        const uint32_t err = OLIBCErrGet();
        ORVA_LOG("Move %s to @tmp failed. orvaerr=0x%04x", szSrc, err);
        RemoveCopied(szDst, before);
        OLIBCErrSetEx(err != 0 ? err : ORVA_ERR_COPY_FROM_TMP, ORVA_SRC, __LINE__);
        return -1;
    }
    // Only what the copy took goes, where it arrived and unchanged since:
    // bytes written after their copy stay (0x3900, the data in place).
    if (ORVACopyIRemoveTaken(szMoved, szDst, pTaken) != 0) {
        ORVA_LOG("Failed to remove the dir which path=%s and type = [0]", szMoved);
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    return 0;
}
