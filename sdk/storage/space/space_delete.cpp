#include <string.h>

#include "orva/errcheck.h"
#include "orva/space_delete.h"
#include "orva/vspace.h"
#include "space_internal.h"

namespace {

// The layers of the space (of each logical volume of a pool): 0 or -1.
int LayersDelete(ORVASPACEINFO *pSpace)
{
    switch (pSpace->spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
    case ORVA_SPACE_TYPE_UNUSED:
        if (ORVAVirtualSpaceDeleteAll(pSpace, nullptr, 0) != 0) {
            ORVA_LOG("failed to delete virtual space on %s. [0x%04X %s:%d]", pSpace->szPath, OLIBCErrGet(),
                     OLIBCErrGetFile(), OLIBCErrGetLine());
            return -1;
        }
        return 0;
    case ORVA_SPACE_TYPE_POOL:
        if (pSpace->pVgInfo == nullptr) {
            ORVA_LOG("space %s has no VG", pSpace->szPath);
            return -1;
        }
        for (const ORVALVINFO *pLv = pSpace->pVgInfo->pLVList; pLv != nullptr; pLv = pLv->pNext) {
            ORVASPACEINFO *pLvSpace = nullptr;
            const int found = ORVASpaceInfoGet(pLv->szPath, &pLvSpace);
            if (found < 0 || (found > 0 && ORVAVirtualSpaceDeleteAll(pLvSpace, nullptr, 0) != 0)) {
                ORVA_LOG("failed to delete virtual space on %s. [0x%04X %s:%d]", pLv->szPath, OLIBCErrGet(),
                         OLIBCErrGetFile(), OLIBCErrGetLine());
                ORVASpaceInfoFree(pLvSpace);
                return -1;
            }
            ORVASpaceInfoFree(pLvSpace);
        }
        return 0;
    case ORVA_SPACE_TYPE_CACHE:
        return 0;
    default:
        ORVA_LOG("unknown space type : %d of space %s", static_cast<int>(pSpace->spaceType), pSpace->szPath);
        return -1;
    }
}

// Group, arrays and blocks of a space that is not inside a pool: 0; -1 when
// a removal failed (the steps after it are not run) or, once everything
// else ran, when the blocks could not all be erased.
int ContainerDelete(const ORVASPACEINFO *pSpace)
{
    if (pSpace->pVgInfo != nullptr && ORVALvmRemove(pSpace->pVgInfo->szPath, pSpace->pVgInfo->pslPVList) != 0) {
        ORVA_LOG("failed to remove lvm on %s (0x%X)", pSpace->szPath, OLIBCErrGet());
        return -1;
    }
    for (const ORVARAIDLIST *p = pSpace->pRaidList; p != nullptr; p = p->pNext) {
        ORVALvmRmLvpath(p->pInfo->szPath);
        if (ORVARaidRemove(p->pInfo) != 0) {
            ORVA_LOG("failed to remove %s (0x%X)", p->pInfo->szPath, OLIBCErrGet());
            return -1;
        }
        ORVALvmPVCleanup();
    }
    if (ORVASpaceBlockRemove(pSpace) != 0) {
        ORVA_LOG("failed to remove orva block on space '%s'", pSpace->szPath);
        // A disk that keeps its block would bring the space back into the
        // map: reported, after the rebuild that shows what is left.
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVASpaceDelete(const char *szPath)
{
    if (szPath == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    ORVASPACEINFO *pList = nullptr;
    const int found = ORVASpaceInfoGet(szPath, &pList);
    if (found < 0) {
        ORVA_LOG("Failed to get space info: space path='%s'", szPath);
        return -1;
    }
    if (found == 0) {
        return 0;
    }
    orva::ScopeExit freeList([&] { ORVASpaceInfoFree(pList); });
    ORVASPACEINFO *pSpace = pList;
    if (LayersDelete(pSpace) != 0) {
        return -1;
    }
    int result = 0;
    if (strcmp(pSpace->szPath, pSpace->szPoolPath) == 0) {
        const int removed = ContainerDelete(pSpace);
        if (removed < 0) {
            return -1;
        }
        result = removed == 0 ? 0 : -1;
    } else if (ORVASpacePoolLvDelete(pSpace->szPoolPath, pSpace->szPath) != 0) {
        return -1;
    }
    if (ORVASpaceMapFileDump() < 0) {
        ORVA_LOG("failed to re-dump files of space");
        result = -1;
    }
    return result;
}
