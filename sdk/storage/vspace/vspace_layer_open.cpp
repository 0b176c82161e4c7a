/*
 * Opens the layer status file under the exclusive layer lock. On success the lock stays held
 * through *ppfpLock, and the caller must close the stream and release the lock; if the open fails,
 * the lock is released here.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" FILE *ORVAVirtualSpaceLayerOpen(FILE **ppfpLock, const char *szMode)
{
    if (ppfpLock == nullptr || szMode == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return nullptr;
    }
    // Readers scan lines that writers replace: every open is exclusive.
    if (ORVAVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, ppfpLock) != 0) {
        return nullptr;
    }
    FILE *fp = orva::vspace::StatusOpen(ORVA_VSPACE_LAYER_STATUS_FILE, szMode);
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        ORVAVirtualSpaceLayerUnlock(ppfpLock);
        return nullptr;
    }
    return fp;
}
