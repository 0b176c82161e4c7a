#include <sys/stat.h>

#include "orva/errcheck.h"
#include "orva/share_move.h"
#include "share_move_internal.h"

extern "C" int ORVAShareMove(const char *szSrc, const char *szDst, int step, ORVACOPYOPT *pOpt)
{
    switch (step) {
    case ORVA_SHARE_MOVE_TO_TMP:
        return ShareMoveCopyToTmp(szSrc, szDst, pOpt);
    case ORVA_SHARE_MOVE_FROM_TMP:
        return ShareMoveFromTmp(szSrc, szDst);
    case ORVA_SHARE_MOVE_ALL: {
        // Only the very copy staged here moves into place.
        struct stat stStaged;
        if (orvashmove::CopyToTmp(szSrc, szDst, pOpt, &stStaged) != 0) {
            ORVA_LOG("Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n", szSrc, szDst,
                     OLIBCErrGet());
            return -1;
        }
        bool fPlaced = false;
        if (orvashmove::FromTmp(szSrc, szDst, &stStaged, &fPlaced) != 0) {
            const uint32_t err = OLIBCErrGet();
            const char *szErrFile = OLIBCErrGetFile();
            const int errLine = OLIBCErrGetLine();
            ORVA_LOG("Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n", szSrc, szDst,
                     err);
            // A failed move into place leaves the source whole: the staged
            // copy is not the only one. Once in place, nothing is staged.
            if (!fPlaced) {
                (void)ShareMoveCleanTmp(szDst);
            }
            OLIBCErrSetEx(err, szErrFile, errLine);
            return -1;
        }
        return 0;
    }
    case ORVA_SHARE_MOVE_CLEAN:
        return ShareMoveCleanTmp(szDst);
    case ORVA_SHARE_MOVE_ENCRYPT:
        return ShareMoveEncrypt(szSrc, szDst, pOpt);
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
}
