/*
 * Clears the space block of the listed disks by writing an empty one through
 * ORVASpaceDiskBlockSet, which passes over members of arrays numbered above 100. If that fails
 * midway, disks already written stay cleared.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceDiskBlockRemove(const OLIBSZLIST *pslDisks)
{
    if (pslDisks == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // A block without magic: the disks stop having one.
    ORVA_BLOCK *pEmpty = ORVASpaceBlockAlloc();
    if (pEmpty == nullptr) {
        ORVA_LOG("Failed to alloc orva block");
        return -1;
    }
    int ret = ORVASpaceDiskBlockSet(pslDisks, pEmpty);
    ORVASpaceBlockFree(pEmpty);
    if (ret != 0) {
        ORVA_LOG("Failed to clean orva block");
        return -1;
    }
    return 0;
}
