/*
 * Takes down a volume group, then the physical volumes the caller lists, then the leftover device
 * entries. A failed step does not stop the later ones, but is remembered in the result.
 */
#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmRemove(const char *szVGPath, const OLIBSZLIST *pslPVs)
{
    if (szVGPath == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    int ret = 0;
    if (ORVALvmVgRemove(szVGPath) != 0) {
        ORVA_LOG("failed to remove VG %s", szVGPath);
        ret = -1;
    }
    for (int i = 0; pslPVs != nullptr && i < pslPVs->nItem; i++) {
        const char *szPV = pslPVs->item[i];
        // The list's shared empty item is recognised by address, not by content.
        if (szPV != pslPVs->pEmpty && ORVALvmPvRemove(szPV) != 0) {
            ret = -1;
        }
    }
    ORVALvmRemoveDev(szVGPath);
    return ret;
}
