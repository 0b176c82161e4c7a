/*
 * Removes the block from the disks of a space, using the disk list that DiskListGet returns; the
 * scope guard frees that list on success and failure alike.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceBlockRemove(const ORVASPACEINFO *pSpace)
{
    if (pSpace == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    OLIBSZLIST *pslDisks = orva::space::DiskListGet(pSpace, ORVA_SRC, __LINE__);
    if (pslDisks == nullptr) {
        return -1;
    }
    orva::ScopeExit freeDisks([&] { OLIBCSzListFree(pslDisks); });
    if (ORVASpaceDiskBlockRemove(pslDisks) != 0) {
        ORVA_LOG("Failed to remove orva-block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}
