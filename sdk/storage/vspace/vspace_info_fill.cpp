#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceInfoFill(const OLIBSZHASH *pshHash, ORVASPACEINFO *pSpace)
{
    if (pshHash == nullptr || pSpace == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Each field keeps its value when its lookup fails: the lookups leave
    // their buffer empty then, so they write into copies.
    char szDev[sizeof(pSpace->szTopLayerDev)];
    if (ORVAVirtualSpaceTopLayerGet(pshHash, szDev, sizeof(szDev)) == 0) {
        memcpy(pSpace->szTopLayerDev, szDev, sizeof(szDev));
    }
    static_assert(sizeof(pSpace->szSnapOriginDev) == sizeof(szDev));
    if (ORVAVirtualSpaceLayerDeviceGet(pshHash, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, szDev, sizeof(szDev)) == 0) {
        memcpy(pSpace->szSnapOriginDev, szDev, sizeof(szDev));
    }
    return 0;
}
