/*
 * Reads a space's block from its disk when devType is 3, otherwise from the first of its arrays
 * that yields one. An array that fails is logged and the next is tried; 0 means none had a block.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceBlockGet(const ORVASPACEINFO *pSpace, ORVA_BLOCK *pBlock)
{
    if (pSpace == nullptr || pBlock == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    if (pSpace->devType == 3) {
        return ORVASpaceDiskBlockGet(pSpace->szPath, pBlock);
    }
    for (const ORVARAIDLIST *p = pSpace->pRaidList; p != nullptr; p = p->pNext) {
        if (p->pInfo == nullptr) {
            continue;
        }
        int ret = ORVASpaceRaidBlockGet(p->pInfo, pBlock);
        if (ret == 1) {
            return 1;
        }
        if (ret < 0) {
            ORVA_LOG("failed to get RAID block of [%s]", p->pInfo->szPath);
        }
    }
    return 0;
}
