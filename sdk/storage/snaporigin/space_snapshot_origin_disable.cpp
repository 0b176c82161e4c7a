/*
 * Takes the snapshot-origin layer off each volume in turn; a volume that fails is logged and the
 * loop goes on, so only a failed enumeration makes the result -1.
 */
#include "orva/errcheck.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginDisable(void)
{
    ORVASPACEINFO *pList = nullptr;
    if (ORVASpaceInfoEnumByType(ORVA_SPACE_TYPE_VOLUME, &pList) < 0) {
        ORVA_LOG("Space enumeration fail\n");
        return -1;
    }
    for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        if (ORVAVirtualSpaceDelete(p, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, nullptr, 0) != 0) {
            ORVA_LOG("failed to delete snapshot_origin on [%s] [0x%04X %s:%d]", p->szReference, OLIBCErrGet(),
                     OLIBCErrGetFile(), OLIBCErrGetLine());
        }
    }
    ORVASpaceInfoFree(pList);
    return 0;
}
