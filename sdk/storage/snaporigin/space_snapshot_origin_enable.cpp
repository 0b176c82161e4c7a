/*
 * Switches the enable_snapshot_origin setting on and adds the snapshot-origin layer to each
 * enumerated volume, putting the setting back to "no" if the whole attempt fails.
 */
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginEnable(void)
{
    ORVASPACEINFO *pList = nullptr;
    bool fOk = false;
    if (OLIBCINFOSetKeyValue("enable_snapshot_origin", "yes") < 0) {
        ORVA_LOG("failed to set key value [%s] to yes", "enable_snapshot_origin");
    } else if (ORVASpaceInfoEnumByType(ORVA_SPACE_TYPE_VOLUME, &pList) < 0) {
        ORVA_LOG("Space enumeration fail\n");
    } else {
        int cFailed = 0;
        int cDone = 0;
        for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
            if (ORVAVirtualSpaceCreate(p, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, nullptr, nullptr, 0) != 0) {
                ORVA_LOG("failed to create snapshot-origin on [%s] [0x%04X %s:%d]", p->szReference, OLIBCErrGet(),
                         OLIBCErrGetFile(), OLIBCErrGetLine());
                cFailed++;
            } else {
                cDone++;
            }
        }
        // One success is enough, and so is having no volumes: 0 failed of 0 passes, 2 failed with
        // 1 done passes, 2 failed with 0 done does not.
        fOk = cFailed == 0 || cDone > 0;
    }
    if (!fOk && OLIBCINFOSetKeyValue("enable_snapshot_origin", "no") < 0) {
        ORVA_LOG("failed to set key value [%s] to no", "enable_snapshot_origin");
    }
    ORVASpaceInfoFree(pList);
    return fOk ? 0 : -1;
}
