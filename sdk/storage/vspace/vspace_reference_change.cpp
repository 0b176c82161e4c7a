#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceReferenceChange(ORVASPACEINFO *pSpace, uint32_t flags, char *szNewReference,
                                               char *szOldRaidUuid, char *szNewRaidUuid, uint32_t mask)
{
    int result = 0;
    for (int i = 0; i < orva::vspace::RowCount(); i++) {
        const VSPACE_LAYER_IMPLEMENT *pRow = &g_rgVSpaceLayerImpl[i];
        if ((pRow->type & mask) == 0 || pRow->pfnReferenceChange == nullptr) {
            continue;
        }
        VSPACE_REFERENCE_CHANGE change = {flags, pSpace, szOldRaidUuid, szNewRaidUuid, szNewReference};
        // The other layers still follow the change; the caller learns that
        // one did not, as its configuration now names the old reference.
        if (pRow->pfnReferenceChange(&change) < 0) {
            ORVA_LOG("Failed to change on vspace [%s] of space [%s]", pRow->szName,
                     pSpace != nullptr ? pSpace->szReference : "");
            result = -1;
        }
    }
    return result;
}
