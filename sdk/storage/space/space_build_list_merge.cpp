#include <string.h>

#include "space_internal.h"

namespace {

bool SameSpace(const ORVASPACEINFO &b, const ORVASPACEINFO &m)
{
    switch (b.spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
        return strcmp(b.szReference, m.szReference) == 0;
    case ORVA_SPACE_TYPE_POOL:
        return strcmp(b.szPath, m.szPath) == 0;
    default:
        return false;
    }
}

bool IsPool(const ORVASPACEINFO &m)
{
    return m.spaceType == ORVA_SPACE_TYPE_POOL;
}

// The map record takes the building status; its own flags stay unless the
// building record has some.
void TakeStatus(const ORVASPACEINFO &b, ORVASPACEINFO *pM)
{
    uint32_t flags = pM->status.flags;
    pM->status = b.status;
    if (b.status.flags == 0) {
        pM->status.flags = flags;
    }
}

}  // namespace

namespace orva::space {

void BuildListMerge(ORVASPACEINFO *pBuild, ORVASPACEINFO **ppMap)
{
    for (const ORVASPACEINFO *b = pBuild; b != nullptr; b = b->pNext) {
        for (ORVASPACEINFO *m = *ppMap; m != nullptr; m = m->pNext) {
            // A building pool reaches its records through their pool path.
            if ((IsPool(*m) && SameSpace(*b, *m)) || (b->szPath[0] != '\0' && strcmp(b->szPath, m->szPoolPath) == 0)) {
                TakeStatus(*b, m);
            }
        }
    }
    for (const ORVASPACEINFO *b = pBuild; b != nullptr; b = b->pNext) {
        for (ORVASPACEINFO *m = *ppMap; m != nullptr; m = m->pNext) {
            if (!IsPool(*m) && SameSpace(*b, *m)) {
                TakeStatus(*b, m);
            }
        }
    }
    for (ORVASPACEINFO *b = pBuild; b != nullptr; b = b->pNext) {
        int task = b->status.task;
        if (task != 1 && task != 2 && task != 14) {
            continue;
        }
        bool fInMap = false;
        for (const ORVASPACEINFO *m = *ppMap; m != nullptr && !fInMap; m = m->pNext) {
            fInMap = SameSpace(*b, *m);
        }
        if (fInMap) {
            continue;
        }
        ORVASPACEINFO *pMoved = ORVASpaceInfoAlloc();
        if (pMoved == nullptr) {
            continue;
        }
        // The copy takes the arrays and the group; the building record is
        // left empty and freed with its list.
        *pMoved = *b;
        pMoved->pNext = nullptr;
        b->pRaidList = nullptr;
        b->pVgInfo = nullptr;
        ORVASpaceInfoPush(ppMap, pMoved);
    }
}

}  // namespace orva::space
