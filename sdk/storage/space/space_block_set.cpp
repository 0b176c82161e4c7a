/*
 * Writes one block to the disks of a space, using the disk list that DiskListGet returns; the
 * block is only read, and the scope guard frees the list on either outcome.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceBlockSet(const ORVASPACEINFO *pSpace, const ORVA_BLOCK *pBlock)
{
    if (pSpace == nullptr || pBlock == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    OLIBSZLIST *pslDisks = orva::space::DiskListGet(pSpace, ORVA_SRC, __LINE__);
    if (pslDisks == nullptr) {
        return -1;
    }
    orva::ScopeExit freeDisks([&] { OLIBCSzListFree(pslDisks); });
    if (ORVASpaceDiskBlockSet(pslDisks, pBlock) != 0) {
        ORVA_LOG("Failed to set disk block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}
