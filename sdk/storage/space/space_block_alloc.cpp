/*
 * Allocates a zeroed block together with its uuid list, all or nothing: if the list fails, the
 * block is freed and null is returned.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" ORVA_BLOCK *ORVASpaceBlockAlloc(void)
{
    auto *pBlock = static_cast<ORVA_BLOCK *>(calloc(1, sizeof(ORVA_BLOCK)));
    if (pBlock != nullptr) {
        pBlock->pslRaidUuids = OLIBCSzListAlloc(128);
    }
    if (pBlock == nullptr || pBlock->pslRaidUuids == nullptr) {
        ORVA_LOG("failed to alloc ORVA_BLOCK, errno=%m");
        free(pBlock);
        return nullptr;
    }
    return pBlock;
}
