/*
 * Takes the snapshot-origin layer off a single space through the virtual space layer; a null space
 * or any nonzero result gives -1.
 */
#include "orva/errcheck.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginLayerDelete(ORVASPACEINFO *pSpace)
{
    if (pSpace == nullptr) {
        return -1;
    }
    if (ORVAVirtualSpaceDelete(pSpace, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, nullptr, 0) != 0) {
        ORVA_LOG("failed to delete snapshot_origin on [%s] [0x%04X %s:%d]", pSpace->szReference, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
