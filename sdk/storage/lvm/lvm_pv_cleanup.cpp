#include <string.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"
#include "orva/external.h"

namespace {

// Only the unit's own disks: a user's USB or eSATA disk keeps its LVM data.
bool IsUnitDisk(const char *szPVName)
{
    int kind = ORVAExternalDiskPortCheck(szPVName);
    return kind == ORVA_PORT_INTERNAL || kind == LVM_PORT_EXPANSION;
}

}  // namespace

extern "C" int ORVALvmPVCleanup(void)
{
    // Every pass that removes something removes at least one of the volumes
    // first listed; one pass more sees none left. A volume that pvremove
    // reports removed but that is listed again cannot keep the loop going.
    int cPassesMax = -1;
    for (int pass = 0;; pass++) {
        if (ORVALvmPvscan() != 0) {
            return -1;
        }
        LVM_PV_SB_LIST *pList = nullptr;
        if (ORVALvmPvSbEnum(&pList) < 0) {
            return -1;
        }
        int cUnit = 0;
        bool fRemoved = false;
        for (LVM_PV_SB_LIST *pNode = pList; pNode != nullptr; pNode = pNode->pNext) {
            LVM_PV_SB *pPvSb = pNode->pPvSb;
            if (!IsUnitDisk(pPvSb->szPVName)) {
                continue;
            }
            cUnit++;
            if (strncmp(pPvSb->szVGPath, "/dev/vg", 7) == 0) {
                ORVALvmRemove(pPvSb->szVGPath, nullptr);
            }
            if (ORVALvmPvRemove(pPvSb->szPVName) == 0) {
                fRemoved = true;
            }
        }
        ORVALvmPvSbListFree(pList);
        if (cUnit == 0) {
            return 0;
        }
        if (cPassesMax < 0) {
            cPassesMax = cUnit + 1;
        }
        if (!fRemoved || pass + 1 >= cPassesMax) {
            ORVA_LOG("%d physical volumes left on the unit's disks", cUnit);
            return -1;
        }
    }
}
