#include "orva/nfs.h"
#include "orva/share.h"

extern "C" int ShareNameNeedsRightMap(const char *szName, int *pKind)
{
    if (szName == nullptr) {
        return 0;
    }
    const int kind = ShareNameTypeGet(szName);
    if (pKind != nullptr) {
        *pKind = kind;
    }
    // External-disk names, and every name on a model without internal disks.
    if ((kind & (0x8 | 0x10)) != 0) {
        return 1;
    }
    return ORVANFSMapCapabilityGet() ? 1 : 0;
}
