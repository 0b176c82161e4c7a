#include <vector>

#include "orva/errcheck.h"
#include "orva/group_lookup.h"
#include "orva/lock.h"
#include "orva/unicode.h"
#include "groupset_internal.h"

namespace {

// Steps 2 to 5, under the account locks.
int SmmspSetLocked(const char *szOldUser, const char *szUser, int action)
{
    OLIBSZLIST *pslMembers = OLIBCSzListAlloc(512);
    if (pslMembers == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslMembers); });
    bool fFound = true;
    if (ORVAGroupListMember(GROUP_SMMSP, &pslMembers) != 0) {
        if (OLIBCErrGet() != ORVA_ERR_GROUP_NOT_EXIST) {
            ORVA_LOG("ORVAGroupListMember [%s] failed. orvaerr=0x%04X", GROUP_SMMSP, OLIBCErrGet());
            return -1;
        }
        fFound = false;
        OLIBCSzListReset(pslMembers);
        if (OLIBCSzListPush(&pslMembers, GROUP_SMMSP) < 0) {
            return -1;
        }
    }
    if (szOldUser != nullptr && (action == 2 || action == 3)) {
        for (int i = pslMembers->nItem - 1; i >= 0; i--) {
            const char *szMember = OLIBCSzListGet(pslMembers, i);
            if (szMember == nullptr || OLIBCUnicodeUTF8StrCaseCmp(szMember, szOldUser) != 0) {
                continue;
            }
            if (action == 2 ? OLIBCSzListSet(&pslMembers, i, szUser) < 0
                            : OLIBCSzListRemove(pslMembers, i) == nullptr) {
                return -1;
            }
        }
    }
    if (action == 1 && OLIBCSzListPush(&pslMembers, szUser) < 0) {
        return -1;
    }
    std::vector<char *> rgszMembers;
    for (int i = 0; i < pslMembers->nItem; i++) {
        rgszMembers.push_back(pslMembers->item[i]);
    }
    rgszMembers.push_back(nullptr);
    ORVAGROUP group{};
    group.szName = const_cast<char *>(GROUP_SMMSP);
    group.gid = GROUP_SMMSP_GID;
    group.rgszMembers = rgszMembers.data();
    // A group that was not found is created: naming it as the old one would
    // ask for a change of a missing group, refused every time.
    if (ORVAGroupSet(fFound ? GROUP_SMMSP : nullptr, &group) != 0) {
        ORVA_LOG("ORVAGroupSet [%s] failed. orvaerr=0x%04X", GROUP_SMMSP, OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVASmmspGroupSet(const char *szOldUser, const char *szUser, int action)
{
    if ((action == 1 && szUser == nullptr) || (action == 2 && (szOldUser == nullptr || szUser == nullptr)) ||
        (action == 3 && szOldUser == nullptr)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Held from the read of the members to their write (the group set's own
    // take of it is counted): an addition stored between the two would be
    // written over by the list read before it.
    if (OLIBCFileLock(GROUP_SET_LOCKS | ORVA_LOCK_EX | ORVA_LOCK_NB, GROUP_SET_LOCK_TIMEOUT) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    int result = SmmspSetLocked(szOldUser, szUser, action);
    if (OLIBCFileUnlock(GROUP_SET_LOCKS) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        result = -1;
    }
    return result;
}
