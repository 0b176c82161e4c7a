/*
 * Prepares and starts a recursive folder copy. It first settles the cases where source and
 * destination overlap, then finds the file system type on both sides and hands everything to
 * DirCopy. The exported function adds a Run of its own to each call, so cancel and failure marks
 * do not carry over.
 */
#include <sys/stat.h>

#include "copy_internal.h"
#include "orva/errcheck.h"

namespace orvacopy {

int Directory(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, Run *pRun)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr, -1);
    // Onto itself nothing is to be done; into itself it would copy its own
    // copy without end. Judged by device and inode, before anything is made.
    struct stat stSrc, stDst;
    if (stat(szSrc, &stSrc) == 0 && S_ISDIR(stSrc.st_mode)) {
        if (stat(szDst, &stDst) == 0 && stDst.st_dev == stSrc.st_dev && stDst.st_ino == stSrc.st_ino) {
            return 0;
        }
        if (IsAtOrBelow(szDst, &stSrc) == 1) {
            ORVA_LOG("destination %s is inside source %s", szDst, szSrc);
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
    }
    const int srcType = FsType(szSrc, ORVA_SRC, __LINE__);
    if (srcType == -1) {
        return -1;
    }
    char szParent[kPath];
    if (ParentOf(szDst, szParent, sizeof(szParent)) != 0) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        return -1;
    }
    // The type is taken from the parent, because the destination folder itself may not exist yet.
    const int dstType = FsType(szParent, ORVA_SRC, __LINE__);
    if (dstType == -1) {
        return -1;
    }
    // With the mask cleared, the modes given to mkdir take effect in full. The mask belongs to the
    // whole process, so no return may come between this line and the call that restores it.
    const mode_t old = umask(0);
    const int result = DirCopy(szSrc, szDst, pOpt, srcType, dstType, ORVACopyIIsBelowShareTop(szSrc), pRun);
    umask(old);
    return result;
}

}  // namespace orvacopy

extern "C" int ORVACopyDirectory(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt)
{
    orvacopy::Run run;
    return orvacopy::Directory(szSrc, szDst, pOpt, &run);
}
