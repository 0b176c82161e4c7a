/*
 * Deletes one layer of a space: TopLayerChange handles the layers above, and the step given to it
 * does the removal.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceDelete(ORVASPACEINFO *pSpace, int type, char *szOut, int cbOut)
{
    return orva::vspace::TopLayerChange(
        pSpace, type, 1,
        [&](char *szUuid, const char *szLayer, OLIBSZHASH **ppshHash, char *szDevice, int cbDevice) {
            // ORVAVirtualSpaceImplDelete must come first, as it edits the hash that is stored
            // next.
            if (ORVAVirtualSpaceImplDelete(type, szLayer, pSpace, ppshHash, szDevice, cbDevice) == 0 &&
                ORVAVirtualSpaceLayerSet(szUuid, *ppshHash) == 0) {
                return 0;
            }
            return -1;
        },
        szOut, cbOut, ORVA_SRC, __LINE__);
}
