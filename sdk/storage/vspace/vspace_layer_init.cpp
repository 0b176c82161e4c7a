/*
 * Empties the caller's hash and gives it the two entries that belong to the space itself, its
 * reference and its path; ORVAVirtualSpaceLayerSet takes a hash of just these two as carrying no
 * layer.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerInit(const ORVASPACEINFO *pSpace, OLIBSZHASH **ppshHash)
{
    if (pSpace == nullptr || ppshHash == nullptr || *ppshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    OLIBCSzHashReset(*ppshHash);
    if (OLIBCSzHashSetValue(ppshHash, VSPACE_ENTRY_REFERENCE, pSpace->szReference) < 0 ||
        OLIBCSzHashSetValue(ppshHash, VSPACE_ENTRY_SPACE, pSpace->szPath) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
