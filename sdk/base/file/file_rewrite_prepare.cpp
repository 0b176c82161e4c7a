#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using orva::file::WriteError;

namespace {

// Ends the rewrite after a failure, keeping the failing call's errno for the
// caller's log.
int Fail(OLIBFILEREWRITE *pRw, int err, uint32_t code, int line)
{
    OLIBCErrSetEx(code, ORVA_SRC, line);
    OLIBCFileRewriteAbort(pRw);
    errno = err;
    return -1;
}

}  // namespace

extern "C" int OLIBCFileRewritePrepare(OLIBFILEREWRITE *pRw)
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
        return Fail(pRw, errno, ORVA_ERR_WRITE, __LINE__);
    }
    if (fflush(pRw->fpOut) != 0 || ferror(pRw->fpOut) || fsync(fd) != 0) {
        return Fail(pRw, errno, WriteError(errno), __LINE__);
    }
    FILE *fpOut = pRw->fpOut;
    pRw->fpOut = nullptr;
    if (fclose(fpOut) != 0) {
        return Fail(pRw, errno, WriteError(errno), __LINE__);
    }
    return 0;
}
