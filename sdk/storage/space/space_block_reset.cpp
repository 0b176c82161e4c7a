/*
 * Clears a block for reuse but carries its uuid list across the memset, which would otherwise lose
 * the allocation.
 */
#include <string.h>

#include "space_internal.h"

extern "C" void ORVASpaceBlockReset(ORVA_BLOCK *pBlock)
{
    if (pBlock == nullptr) {
        return;
    }
    OLIBSZLIST *pslUuids = pBlock->pslRaidUuids;
    memset(pBlock, 0, sizeof(*pBlock));
    pBlock->pslRaidUuids = pslUuids;
    OLIBCSzListReset(pslUuids);
    pBlock->version = 4;
}
