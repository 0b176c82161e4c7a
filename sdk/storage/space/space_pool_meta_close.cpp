/*
 * Closes the handle's descriptor and sets it to -1, so that a second call does nothing.
 */
#include <unistd.h>

#include "space_internal.h"

extern "C" void ORVASpacePoolMetaClose(ORVAPOOLMETA *pMeta)
{
    if (pMeta != nullptr && pMeta->fd >= 0) {
        close(pMeta->fd);
        pMeta->fd = -1;
    }
}
