/*
 * Derives the device type and fault tolerance of a space from its array numbers, its path and the
 * partitions its members sit on. DevTypeSet tries its cases in order and the first match wins:
 * arrays numbered above 100, an md path, a volume group path, and last the port of the disk. Path,
 * arrays and group must therefore be filled in before the call.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/external.h"
#include "space_internal.h"

namespace {

// The number of an "/dev/md<n>" path, or -1.
long MdNumber(const char *szPath)
{
    // The digit test keeps out the blanks and signs strtol would accept. "/dev/md2" gives 2,
    // "/dev/md2p1" gives -1 because text follows the number.
    if (strncmp(szPath, "/dev/md", 7) != 0 || szPath[7] < '0' || szPath[7] > '9') {
        return -1;
    }
    char *pEnd = nullptr;
    long n = strtol(szPath + 7, &pEnd, 10);
    return *pEnd == '\0' ? n : -1;
}

bool AnyMemberOnPartition(const ORVARAIDLIST *pList, int32_t partitionNum)
{
    for (; pList != nullptr; pList = pList->pNext) {
        for (const ORVARAIDDISK *pDisk = pList->pInfo != nullptr ? pList->pInfo->pDisks : nullptr; pDisk != nullptr;
             pDisk = pDisk->pNext) {
            ORVADISKPOS pos = {};
            if (ORVADiskPathParse(pDisk->szDevPath, &pos) == 0 && pos.partitionNum == partitionNum) {
                return true;
            }
        }
    }
    return false;
}

int ArrayCount(const ORVARAIDLIST *pList)
{
    int n = 0;
    for (; pList != nullptr; pList = pList->pNext) {
        n++;
    }
    return n;
}

}  // namespace

namespace orva::space {

void DevTypeSet(ORVASPACEINFO *pInfo)
{
    bool fHigh = false;
    bool fLow = false;
    for (const ORVARAIDLIST *p = pInfo->pRaidList; p != nullptr; p = p->pNext) {
        long n = p->pInfo != nullptr ? MdNumber(p->pInfo->szPath) : -1;
        // 100 itself still counts as low. md101 alone leads to type 4, md101 beside md2 to type 5;
        // a path without an md number counts for neither.
        if (n > 100) {
            fHigh = true;
        } else if (n >= 0) {
            fLow = true;
        }
    }
    if (fHigh) {
        // The fault tolerance stays as copied.
        pInfo->devType = fLow ? 5 : 4;
        return;
    }
    pInfo->faultTolerance = 0;
    if (strncmp(pInfo->szPath, "/dev/md", 7) == 0) {
        pInfo->devType = 2;
        return;
    }
    if (strncmp(pInfo->szPath, "/dev/vg", 7) == 0) {
        const RAID_INFO *pFirst = pInfo->pRaidList != nullptr ? pInfo->pRaidList->pInfo : nullptr;
        // One member on partition 5 in some array is enough, but the tolerance comes from the
        // level of the first array alone.
        if (pFirst != nullptr && pFirst->pDisks != nullptr && AnyMemberOnPartition(pInfo->pRaidList, 5)) {
            pInfo->devType = 1;
            switch (pFirst->level) {
            case ORVA_RAID_LEVEL_1:
            case ORVA_RAID_LEVEL_5:
                pInfo->faultTolerance = 1;
                break;
            case ORVA_RAID_LEVEL_6:
                pInfo->faultTolerance = 2;
                break;
            default:
                ORVA_LOG("unknown RAID level: %d", static_cast<int>(pFirst->level));
                pInfo->faultTolerance = 1;
                break;
            }
        } else if (pInfo->pVgInfo != nullptr && ArrayCount(pInfo->pRaidList) >= 2 &&
                   AnyMemberOnPartition(pInfo->pRaidList, 3)) {
            // Reached after the partition 5 test has failed. Two arrays with a member on partition
            // 3 give 6, a single array gives 2.
            pInfo->devType = 6;
        } else {
            pInfo->devType = 2;
        }
        return;
    }
    int port = ORVAExternalDiskPortCheck(pInfo->szPath);
    pInfo->devType = port != ORVA_PORT_NONE && port != ORVA_PORT_BOOT ? 3 : 2;
}

}  // namespace orva::space
