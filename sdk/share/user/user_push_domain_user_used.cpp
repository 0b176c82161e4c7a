/*
 * Collects domain users from the write lists of shares, named directly or through a group, and
 * appends them to the caller's list without repeating a name it has pushed.
 * ORVAUserPushDomainUserUsed walks the share database and hands each write list to PushWriteList,
 * which splits it, expands groups and passes the names to UserPushDomainUser. The three share one
 * Walk. The result is the number of names appended, or -1.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/group_lookup.h"
#include "orva/hash.h"
#include "orva/share.h"
#include "orva/string.h"
#include "orva/user.h"
#include "orva/user_domain_used.h"

namespace {

// Hands the walk to the user enumeration before main; the build keeps this
// object in every program that links the share library.
__attribute__((constructor)) void RegisterDomainUsedWalk()
{
    ORVAUserDomainUsedWalkSet(ORVAUserPushDomainUserUsed);
}

// State of one walk over the database. Names the caller's list held on entry are not entered in
// pshPushed or counted, so such a name can be pushed again.
struct Walk {
    OLIBSZLIST **ppList;
    OLIBSZHASH *pshPushed;
    int count;
};

// Pushes a domain name not pushed before: 0, or -1 (logged).
int UserPushDomainUser(Walk *pWalk, const char *szName)
{
    // A backslash marks a domain name. A local name such as "bob" is passed over without an error.
    if (strchr(szName, '\\') == nullptr || OLIBCSzHashGetValue(pWalk->pshPushed, szName) != nullptr) {
        return 0;
    }
    // The table serves as a set: the empty value is still a non-null pointer, which is what the
    // lookup above tests.
    if (OLIBCSzHashSetValue(&pWalk->pshPushed, szName, "") < 0) {
        ORVA_LOG("HashSetValue %s fail", szName);
        return -1;
    }
    if (OLIBCSzListPush(pWalk->ppList, szName) < 0) {
        ORVA_LOG("ListPush %s fail", szName);
        return -1;
    }
    pWalk->count++;
    return 0;
}

// One write list: 1 when a "\domain users" group ended the walk, 0, or -1.
int PushWriteList(Walk *pWalk, const char *szWriteList, OLIBSZLIST **ppslEntries, OLIBSZLIST **ppslNames)
{
    // The list is reused from share to share, so the previous share's entries must go first.
    OLIBCSzListReset(*ppslEntries);
    if (OLIBCStrSep(szWriteList == nullptr ? "" : szWriteList, ",", ppslEntries) < 0) {
        ORVA_LOG("OLIBCStrSep failed");
        return -1;
    }
    for (int i = 0; i < (*ppslEntries)->nItem; i++) {
        const char *szEntry = OLIBCSzListGet(*ppslEntries, i);
        // An entry without a leading @ is a user name, not a group.
        if (szEntry[0] != '@') {
            if (UserPushDomainUser(pWalk, szEntry) != 0) {
                return -1;
            }
            continue;
        }
        // Matches anywhere after the @, so "@DOM\domain users" takes this branch and the domain
        // accounts are enumerated instead of one group's members.
        const bool fAllDomainUsers = strstr(szEntry + 1, "\\domain users") != nullptr;
        OLIBCSzListReset(*ppslNames);
        const int got = fAllDomainUsers ? ORVAUserEnum(ppslNames, ORVA_ACCOUNT_KIND_DOMAIN)
                                        : ORVAGroupListMember(szEntry + 1, ppslNames);
        if (got < 0) {
            return -1;
        }
        for (int j = 0; j < (*ppslNames)->nItem; j++) {
            if (UserPushDomainUser(pWalk, OLIBCSzListGet(*ppslNames, j)) != 0) {
                return -1;
            }
        }
        // The domain accounts have just been enumerated, so the remaining entries and shares are
        // not read.
        if (fAllDomainUsers) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" int ORVAUserPushDomainUserUsed(OLIBSZLIST **ppList)
{
    ORVA_CHECK_ARG(NULL != ppList && NULL != *ppList, -1);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // New names go in behind this length, so a failed walk can drop them from the end.
    const int cGiven = (*ppList)->nItem;
    Walk walk = {ppList, OLIBCSzHashAlloc(512), 0};
    OLIBSZLIST *pslEntries = OLIBCSzListAlloc(512);
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(512);
    ORVASHARE *pShare = nullptr;
    // Stays -1 unless the walk reaches the end of the database or is ended early by success.
    int ret = -1;
    if (walk.pshPushed == nullptr || pslEntries == nullptr || pslNames == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    } else {
        for (;;) {
            // One record pointer serves the whole walk and is freed once after it.
            if (ORVAShareDBCursorGet(pDb, &pShare) != 0) {
                if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                    ret = walk.count;
                } else {
                    ORVA_LOG("ORVAShareDBCursorGet() error. orvaerr=0x%04X", OLIBCErrGet());
                }
                break;
            }
            const int done = PushWriteList(&walk, pShare->szWriteList, &pslEntries, &pslNames);
            if (done != 0) {
                // An early end is a success too and returns the count so far.
                ret = done > 0 ? walk.count : -1;
                break;
            }
        }
    }
    // A failure leaves the caller's list as it was given.
    while (ret < 0 && (*ppList)->nItem > cGiven) {
        OLIBCSzListRemoveLast(*ppList);
    }
    ORVAShareFree(pShare);
    OLIBCSzListFree(pslNames);
    OLIBCSzListFree(pslEntries);
    OLIBCSzHashFree(walk.pshPushed);
    ORVAShareDBClose(pDb);
    return ret;
}
