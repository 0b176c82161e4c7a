/*
 * Releases the layer lock, closes its stream and clears the caller's pointer, so that a second
 * call does nothing.
 */
#include <sys/file.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" void ORVAVirtualSpaceLayerUnlock(FILE **ppfpLock)
{
    if (ppfpLock == nullptr || *ppfpLock == nullptr) {
        return;
    }
    if (flock(fileno(*ppfpLock), LOCK_UN) != 0) {
        ORVA_LOG("failed to unlock, errno=%m");
    }
    fclose(*ppfpLock);
    *ppfpLock = nullptr;
}
