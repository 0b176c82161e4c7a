#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using orva::file::WriteError;

extern "C" int OLIBCFileRewriteCommit(OLIBFILEREWRITE *pRw)
{
    if (pRw == nullptr || pRw->fpOut == nullptr || pRw->szTmp[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    int fd = fileno(pRw->fpOut);
    // Owner before mode (a change of owner clears the set-id bits), both
    // before the sync so that it covers them too.
    if ((pRw->fNew == 0 && fchown(fd, pRw->uid, pRw->gid) != 0) || fchmod(fd, pRw->mode) != 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    if (fflush(pRw->fpOut) != 0 || ferror(pRw->fpOut) || fsync(fd) != 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    FILE *fpOut = pRw->fpOut;
    pRw->fpOut = nullptr;
    if (fclose(fpOut) != 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    if (rename(pRw->szTmp, pRw->szFile) != 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    pRw->szTmp[0] = '\0';
    OLIBCFileRewriteAbort(pRw);  // closes the old file
    return 0;
}
