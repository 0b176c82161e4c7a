/*
 * Frees a block and the uuid list it owns; null is accepted.
 */
#include <stdlib.h>

#include "space_internal.h"

extern "C" void ORVASpaceBlockFree(ORVA_BLOCK *pBlock)
{
    if (pBlock == nullptr) {
        return;
    }
    OLIBCSzListFree(pBlock->pslRaidUuids);
    free(pBlock);
}
