/*
 * Carries user renames into the member lists of the groups. All groups are first read into memory
 * through a cursor; then each member's upper-cased name is looked up in the rename table, and a
 * group with a hit is rebuilt and stored through StoreMembers. The group files are dumped once at
 * the end, only if a group changed. A failure returns at once: groups stored before it stay in the
 * database and the dump is skipped.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "orva/errcheck.h"
#include "orva/group_dump.h"
#include "orva/group_lookup.h"
#include "orva/unicode.h"
#include "userset_internal.h"

namespace {

// "users" cannot be set through the group entries (its members are every
// local user), yet its stored member list must follow a rename like any
// other: its name record is replaced, gid and description kept.
int StoreMembers(ORVAGROUPDB *pDb, const char *szUpper, int cchUpper, ORVAGROUP *pGroup)
{
    if (strcasecmp(pGroup->szName, "users") != 0) {
        return ORVAGroupDBSet(pDb, szUpper, static_cast<uint32_t>(cchUpper), pGroup);
    }
    struct group entry;
    if (ORVAGroupToUnixGroup(pGroup, &entry) != 0) {
        return -1;
    }
    // Starts as null so that the free below is valid even when the packing allocates nothing.
    char *szPacked = nullptr;
    uint32_t cbPacked = 0;
    const int cbText = ORVAGroupDBPackFromUnix(&entry, &szPacked, &cbPacked);
    int ret = -1;
    if (cbText >= 0) {
        // The key includes its terminating zero: "USERS" has 5 characters and is stored under 6
        // bytes.
        ret = OLIBCBdbSet(pDb->pGRPName, szUpper, static_cast<size_t>(cchUpper) + 1, szPacked,
                          static_cast<size_t>(cbText));
    }
    free(szPacked);
    return ret;
}

}  // namespace

extern "C" int ORVAUserModifyGroup(OLIBSZHASH *pshRenames)
{
    ORVA_CHECK_ARG(((void *)0) != pshRenames, -1);
    OLIBSZHASH *pshDone = OLIBCSzHashAlloc(512);
    if (pshDone == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    std::vector<ORVAGROUP *> rgGroups;
    ORVAGROUP *pGroup = nullptr;
    // Captured by reference, because pGroup changes in the loop and the hash may be replaced when
    // a value is set. This covers the early returns below as well.
    orva::ScopeExit done([&] {
        if (pDb != nullptr) {
            ORVAGroupDBClose(pDb);
        }
        for (ORVAGROUP *p : rgGroups) {
            ORVAGroupFree(p);
        }
        ORVAGroupFree(pGroup);
        OLIBCSzHashFree(pshDone);
    });
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // Every group is read before the first is stored: a store under the
    // cursor could move it past or back over records.
    for (;;) {
        if (ORVAGroupDBGetByCursor(pDb, &pGroup, ORVA_ACCOUNT_KIND_ALL, 1) != 0) {
            // The end of the records arrives as a failed read with this code; another code is a
            // real error.
            if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                break;
            }
            ORVA_LOG("ORVAGroupDBGetByCursor() error. orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        char szUpper[USER_NAME_UPPER_SIZE];
        const int cch = OLIBCUnicodeUTF8StrUpper(pGroup->szName, szUpper, sizeof(szUpper));
        if (cch <= 0 || cch >= static_cast<int>(sizeof(szUpper))) {
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed", pGroup->szName);
            ORVA_ERR_SET(ORVA_ERR_GROUP_BAD_NAME);
            return -1;
        }
        // A name already collected is passed over. Its record stays in pGroup, which goes into the
        // next cursor call and is freed on return.
        if (OLIBCSzHashGetValue(pshDone, szUpper) != nullptr) {
            continue;
        }
        if (OLIBCSzHashSetValue(&pshDone, szUpper, "1") < 0) {
            ORVA_LOG("HashSetValue failed.");
            return -1;
        }
        rgGroups.push_back(pGroup);
        // The vector owns the record now; without this reset the exit handler would free it twice.
        pGroup = nullptr;
    }
    bool fAnyChanged = false;
    for (ORVAGROUP *pCur : rgGroups) {
        std::vector<const char *> rgMembers;
        bool fChanged = false;
        for (char **pp = pCur->rgszMembers; pp != nullptr && *pp != nullptr; pp++) {
            const char *szMember = *pp;
            if (szMember[0] != '\0') {
                char szUpper[USER_ITEM_UPPER_SIZE];
                const int cch = OLIBCUnicodeUTF8StrUpper(szMember, szUpper, sizeof(szUpper));
                // A name that does not fit is refused, since a cut one could miss its key or match
                // another.
                if (cch < 0 || cch >= static_cast<int>(sizeof(szUpper))) {
                    ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szMember);
                    ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
                    return -1;
                }
                // Each member is looked up once and the answer is not looked up again: with "A" to
                // "b" and "B" to "c" in the table, member "a" becomes "b", not "c".
                const char *szNew = OLIBCSzHashGetValue(pshRenames, szUpper);
                if (szNew != nullptr) {
                    szMember = szNew;
                    fChanged = true;
                }
            }
            // Unchanged and empty members are kept in their order. The pointers lead into the old
            // record or the rename table, and both outlive the rebuild.
            rgMembers.push_back(szMember);
        }
        if (!fChanged) {
            continue;
        }
        rgMembers.push_back(nullptr);
        // The record is rebuilt from copies: its own strings live in the
        // block being rebuilt.
        ORVAGROUP *pNew = nullptr;
        // Set up before the allocation and run at the end of each round, so new records do not
        // pile up over the loop.
        orva::ScopeExit freeNew([&] { ORVAGroupFree(pNew); });
        if (ORVAGroupAlloc2(&pNew, pCur->szName, pCur->gid, const_cast<char **>(rgMembers.data())) != 0) {
            return -1;
        }
        char szUpper[USER_NAME_UPPER_SIZE];
        // This conversion passed its length check when the group was read, so the length is used
        // directly.
        const int cch = OLIBCUnicodeUTF8StrUpper(pCur->szName, szUpper, sizeof(szUpper));
        if (StoreMembers(pDb, szUpper, cch, pNew) != 0) {
            ORVA_LOG("ORVAGroupDBSet %s failed. orvaerr=0x%04X", pCur->szName, OLIBCErrGet());
            return -1;
        }
        fAnyChanged = true;
    }
    if (fAnyChanged && ORVAGroupDBDump(pDb) != 0) {
        ORVA_LOG("ORVAGroupDBDump failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
