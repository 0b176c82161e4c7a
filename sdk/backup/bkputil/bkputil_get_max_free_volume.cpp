/*
 * Returns the mount point of the mounted, writable volume with the most available space, as a heap
 * string the caller frees. Null means that no volume qualified or memory ran out.
 */
#include <string.h>
#include <unistd.h>

#include "bkputil_internal.h"
#include "orva/volume.h"

extern "C" char *ORVABkpGetMaxFreeVolume(void)
{
    ORVAVOLINFOLIST *pList = ORVAMountVolInfoEnum(0);
    const ORVAVOLINFOLIST *pBest = nullptr;
    for (const ORVAVOLINFOLIST *p = pList; p != nullptr; p = p->pNext) {
        if (p->mounted == 0 || access(p->szMountPoint, W_OK) != 0) {
            continue;
        }
        // With equal space the later volume in the list wins.
        if (pBest == nullptr || p->ullAvail >= pBest->ullAvail) {
            pBest = p;
        }
    }
    char *szResult = nullptr;
    if (pBest != nullptr) {
        // Copied before the list is freed, because pBest points into it.
        szResult = strdup(pBest->szMountPoint);
        if (szResult == nullptr) {
            BKP_LOG(BKP_LOG_GENERAL, "Out of memory.");
        }
    }
    ORVAVolInfoListFree(pList);
    return szResult;
}
