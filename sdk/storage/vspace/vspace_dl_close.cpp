/*
 * Closes a handle from dlopen; a null handle is ignored.
 */
#include <dlfcn.h>

#include "vspace_internal.h"

extern "C" void ORVAVirtualSpaceDlClose(void *pvHandle)
{
    if (pvHandle != nullptr) {
        dlclose(pvHandle);
    }
}
