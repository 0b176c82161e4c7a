#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "orva/file.h"

extern "C" void OLIBCFileRewriteAbort(OLIBFILEREWRITE *pRw)
{
    if (pRw == nullptr) {
        return;
    }
    if (pRw->fpOut != nullptr) {
        fclose(pRw->fpOut);
        pRw->fpOut = nullptr;
    }
    free(pRw->pBuf);  // after the stream that used it is gone
    pRw->pBuf = nullptr;
    if (pRw->szTmp[0] != '\0') {
        unlink(pRw->szTmp);
        pRw->szTmp[0] = '\0';
        // Only now: a sweep takes an unlocked temporary file for a leftover.
        if (pRw->fdLock >= 0) {
            close(pRw->fdLock);
        }
        pRw->fdLock = -1;
    }
    if (pRw->fpIn != nullptr) {
        fclose(pRw->fpIn);
        pRw->fpIn = nullptr;
    }
}
