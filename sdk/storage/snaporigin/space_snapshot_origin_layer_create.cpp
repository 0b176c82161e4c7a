/*
 * Adds the snapshot-origin layer to a single space through the virtual space layer, logging a
 * failure and turning any nonzero result into -1.
 */
#include "orva/errcheck.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginLayerCreate(ORVASPACEINFO *pSpace)
{
    if (pSpace == nullptr) {
        return -1;
    }
    if (ORVAVirtualSpaceCreate(pSpace, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, nullptr, nullptr, 0) != 0) {
        ORVA_LOG("failed to create snapshot-origin on [%s] [0x%04X %s:%d]", pSpace->szReference, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
