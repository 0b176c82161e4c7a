#include "autoblock_internal.h"
#include "orva/errcheck.h"

extern "C" int AutoBlockIMmapProcess(const AUTOBLOCK_MMAP_CTX *pCtx, int fdOut, void *pArg)
{
    // Checked before the open: a bad request takes no lock from the login
    // services.
    if (!orva::autoblock::CheckRequest(pCtx, fdOut, pArg)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Bad parameters");
        return -1;
    }
    int fd = ORVAAutoBlockFileOpen(pCtx->szPath, pCtx->openFlags, pCtx->lockOp);
    if (fd < 0) {
        return -1;
    }
    int ret = orva::autoblock::Walk(fd, pCtx, fdOut, pArg);
    ORVAAutoBlockFileClose(fd);
    return ret;
}
