/*
 * Builds the device name from the volume number, 3 giving "vol3-origin"; the caller frees it.
 */
#include <stdio.h>
#include <stdlib.h>

#include "snaporigin_internal.h"

extern "C" char *ORVASpaceSnapshotOriginNameGet(const char *szReference)
{
    int n = orva::snaporigin::VolumeNumber(szReference);
    char *sz = nullptr;
    // After a failed asprintf the pointer's content is undefined, so null is returned instead.
    if (n < 1 || asprintf(&sz, "vol%d-origin", n) < 0) {
        return nullptr;
    }
    return sz;
}
