/*
 * Collects the whole disks under a space into the caller's string list: the space's own path for
 * device type 3, otherwise the members of the arrays that have info. AddDisk reduces a path to its
 * disk and drops duplicates. The list must already be allocated, and entries it held before the
 * call count towards the returned nItem.
 */
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

int AddDisk(OLIBSZLIST **ppslDisks, const char *szPath)
{
    char szDisk[32];
    // A path that cannot be reduced to a disk is skipped as success, so 0 does not prove that a
    // disk was added.
    if (ORVADiskPartitionNumRemove(szPath, szDisk, sizeof(szDisk)) != 0) {
        return 0;
    }
    if (OLIBCSzListFind(*ppslDisks, szDisk) >= 0) {
        return 0;
    }
    return OLIBCSzListPush(ppslDisks, szDisk) < 0 ? -1 : 0;
}

}  // namespace

extern "C" int ORVASpaceDiskEnum(const ORVASPACEINFO *pSpace, OLIBSZLIST **ppslDisks)
{
    if (pSpace == nullptr || ppslDisks == nullptr || *ppslDisks == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    OLIBCSzListSort(*ppslDisks, OLIB_LIST_SORT_STR);
    if (pSpace->devType == 3) {
        if (AddDisk(ppslDisks, pSpace->szPath) != 0) {
            return -1;
        }
        return (*ppslDisks)->nItem;
    }
    for (const ORVARAIDLIST *pArray = pSpace->pRaidList; pArray != nullptr; pArray = pArray->pNext) {
        if (pArray->pInfo == nullptr) {
            continue;
        }
        for (const ORVARAIDDISK *pDisk = pArray->pInfo->pDisks; pDisk != nullptr; pDisk = pDisk->pNext) {
            if (AddDisk(ppslDisks, pDisk->szDevPath) != 0) {
                return -1;
            }
        }
    }
    return (*ppslDisks)->nItem;
}
