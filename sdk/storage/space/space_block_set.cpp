#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceBlockSet(const ORVASPACEINFO *pSpace, const ORVA_BLOCK *pBlock)
{
    if (pSpace == nullptr || pBlock == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    OLIBSZLIST *pslDisks = OLIBCSzListAlloc(128);
    if (pslDisks == nullptr) {
        ORVA_LOG("Failed to alloc space disks, errno=0x%X", OLIBCErrGet());
        return -1;
    }
    orva::ScopeExit freeDisks([&] { OLIBCSzListFree(pslDisks); });
    if (ORVASpaceDiskEnum(pSpace, &pslDisks) <= 0) {
        ORVA_LOG("Failed to enum disks of space '%s'", pSpace->szPath);
        return -1;
    }
    if (ORVASpaceDiskBlockSet(pslDisks, pBlock) != 0) {
        ORVA_LOG("Failed to set disk block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}
