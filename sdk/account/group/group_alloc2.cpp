/*
 * Builds a group in one block: the header, then the member pointers with a closing null, then the
 * name and member texts. The block in *ppGroup is reused or grown, so repeated calls can share one
 * allocation. Empty members and "nobody" are left out.
 */
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "group_internal.h"

namespace {

bool PointsInto(const void *p, const ORVAGROUP *pGroup)
{
    const char *pStart = reinterpret_cast<const char *>(pGroup);
    const char *pText = static_cast<const char *>(p);
    return pText >= pStart && pText <= pStart + pGroup->cbCapacity;
}

}  // namespace

extern "C" int ORVAGroupAlloc2(ORVAGROUP **ppGroup, const char *szName, uint32_t gid, char **rgszMembers)
{
    ORVA_CHECK_ARG(((void *)0) != ppGroup && ((void *)0) != szName && ((void *)0) != rgszMembers, -1);
    ORVAGROUP *pOld = *ppGroup;
    if (pOld != nullptr && pOld->cbCapacity != 0) {
        // The old block may move or be overwritten below, so a name, member array or member that
        // lies inside it is refused; callers must copy such strings first.
        bool fInside = PointsInto(szName, pOld) || PointsInto(rgszMembers, pOld);
        for (char **pp = rgszMembers; !fInside && *pp != nullptr; pp++) {
            fInside = PointsInto(*pp, pOld);
        }
        if (fInside) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
    }
    std::vector<const char *> kept;
    // With 8-byte pointers, the name "dev" and the members "ann", "nobody" and "bob" need the
    // header plus 12 + 12 + 12 bytes.
    size_t cbNeed = sizeof(ORVAGROUP) + sizeof(char *) + strlen(szName) + 1;
    for (char **pp = rgszMembers; *pp != nullptr; pp++) {
        if ((*pp)[0] == '\0' || strcmp(*pp, "nobody") == 0) {
            continue;
        }
        kept.push_back(*pp);
        cbNeed += sizeof(char *) + strlen(*pp) + 1;
    }
    void *pBlock = pOld;
    size_t cbAlloc = pOld != nullptr ? pOld->cbCapacity : 0;
    // cbCapacity has 32 bits, so a larger need is refused before anything is allocated.
    if (cbNeed > UINT32_MAX || OLIBCCheckAndRealloc(&pBlock, &cbAlloc, cbNeed) != 0) {
        ORVA_LOG("OLIBCCheckAndRealloc failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    ORVAGROUP *pGroup = static_cast<ORVAGROUP *>(pBlock);
    char **rgPtr = reinterpret_cast<char **>(pGroup + 1);
    // The texts come after the pointers, which keeps the pointer array aligned whatever the string
    // lengths.
    char *pText = reinterpret_cast<char *>(rgPtr + kept.size() + 1);
    const size_t cchName = strlen(szName);
    memcpy(pText, szName, cchName + 1);
    pGroup->szName = pText;
    pText += cchName + 1;
    for (size_t i = 0; i < kept.size(); i++) {
        const size_t cch = strlen(kept[i]);
        memcpy(pText, kept[i], cch + 1);
        rgPtr[i] = pText;
        pText += cch + 1;
    }
    rgPtr[kept.size()] = nullptr;
    pGroup->rgszMembers = rgPtr;
    pGroup->gid = gid;
    pGroup->kind = UserINameKind(szName);
    // Records the room available, which the next call passes to the reallocation.
    pGroup->cbCapacity = static_cast<uint32_t>(cbAlloc);
    *ppGroup = pGroup;
    return 0;
}
