/*
 * Asks an array's disks in list order and stops at the first that yields a block; a disk that
 * fails is logged and passed over.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceRaidBlockGet(const RAID_INFO *pArray, ORVA_BLOCK *pBlock)
{
    if (pArray == nullptr || pBlock == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    for (const ORVARAIDDISK *pDisk = pArray->pDisks; pDisk != nullptr; pDisk = pDisk->pNext) {
        int ret = ORVASpaceDiskBlockGet(pDisk->szDevPath, pBlock);
        if (ret == 1) {
            return 1;
        }
        if (ret < 0) {
            ORVA_LOG("Failed to get ORVA-block of '%s'", pDisk->szDevPath);
        }
    }
    // Also the result when every disk failed, so 0 does not prove that the disks were readable.
    return 0;
}
