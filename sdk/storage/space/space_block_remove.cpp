#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceBlockRemove(const ORVASPACEINFO *pSpace)
{
    if (pSpace == nullptr) {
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
    if (ORVASpaceDiskBlockRemove(pslDisks) != 0) {
        ORVA_LOG("Failed to remove orva-block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}
