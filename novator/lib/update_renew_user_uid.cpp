/*
 * Moves local users off the reserved uid 1022 and clears out accounts whose ids cannot be read.
 * The ids come from one walk of the user cache, with a lookup per user for those the walk did not
 * give. A user on 1022 is saved again with the uid set to 0xFFFFFFFF, while one without readable
 * ids has its remaining lines removed from the account files. A failure on one user is logged and
 * the loop goes on, so -1 comes back only when the lists cannot be allocated or the users not
 * enumerated.
 */
#include <stdint.h>
#include <stdio.h>
#include <syslog.h>

#include <string>
#include <unordered_map>
#include <utility>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/mresult.h"
#include "orva/unicode.h"
#include "orva/user.h"
#include "orva/user_set.h"

namespace {

const char kPasswd[] = "/etc/passwd";
const char kSmbPasswd[] = "/usr/orva/etc/private/smbpasswd";
const char kAppPrivilege[] = "/etc/orvaappprivilege.conf";
const uint32_t kReservedUid = 1022;

void RemoveStartingWith(const char *szFile, const char *szPrefix, const char *szName)
{
    // The null replacement asks for the matching lines to go; only a negative result is logged, so
    // a file without such a line passes silently.
    if (OLIBCFileSetLine(szFile, szPrefix, nullptr, OLIB_FILE_MATCH_START) < 0) {
        ORVA_LOG("Remove %s failed from %s", szName, szFile);
    }
}

// What is left of an account whose ids cannot be read: its reserved-uid
// passwd line, and, once no passwd line names it, its Samba and
// application-privilege lines.
void RemoveLeftovers(const char *szName)
{
    char szPrefix[600];
    // For bob this gives "bob:x:1022:". The closing colon keeps a line with uid 10220 from
    // matching.
    snprintf(szPrefix, sizeof(szPrefix), "%s:x:%d:", szName, static_cast<int>(kReservedUid));
    RemoveStartingWith(kPasswd, szPrefix, szName);
    // Now without the uid, so that a passwd line of the same name under another uid is found and
    // stops the clean-up.
    snprintf(szPrefix, sizeof(szPrefix), "%s:x:", szName);
    char szLine[8];
    if (OLIBCFileGetLine(kPasswd, szPrefix, szLine, sizeof(szLine), OLIB_FILE_MATCH_START) != 0) {
        // A line is left (a longer line than the buffer still counts), or
        // the file cannot be read: keep the rest of the account.
        return;
    }
    snprintf(szPrefix, sizeof(szPrefix), "%s:", szName);
    RemoveStartingWith(kSmbPasswd, szPrefix, szName);
    char szUpper[492];
    // The privilege file is matched by the upper-case name. An empty result must stop here, as the
    // prefix would shrink to ":" and no longer name the user.
    if (OLIBCUnicodeUTF8StrUpper(szName, szUpper, sizeof(szUpper)) < 0 || szUpper[0] == '\0') {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return;
    }
    snprintf(szPrefix, sizeof(szPrefix), "%s:", szUpper);
    RemoveStartingWith(kAppPrivilege, szPrefix, szName);
}

// The ids of every listed local user from one walk of the user cache: a
// lookup per user opens and checks the cache each time.
std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> ListedIds()
{
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> ids;
    ORVALOCALUSERINFO *pList = nullptr;
    // If the walk fails the map stays empty, and the caller then looks up each user singly.
    if (ORVALocalUserInfoEnum(&pList) >= 0) {
        for (const ORVALOCALUSERINFO *p = pList; p != nullptr; p = p->pNext) {
            ids[p->szName] = {p->uid, p->gid};
        }
    }
    ORVALocalUserInfoFree(&pList);
    return ids;
}

}  // namespace

extern "C" int UpdateRenewUserUid(void)
{
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    OLIBSZLIST *pslUsers = OLIBCSzListAlloc(512);
    if (pslUsers == nullptr || pResult == nullptr) {
        ORVA_LOG("Out of memory.");
        OLIBCSzListFree(pslUsers);
        OLIBCMResultFree(pResult);
        return -1;
    }
    if (ORVAUserEnum(&pslUsers, ORVA_ACCOUNT_KIND_LOCAL) < 0) {
        ORVA_LOG("fail to enumerate all users! orvaerr=0x%04X", OLIBCErrGet());
        OLIBCSzListFree(pslUsers);
        OLIBCMResultFree(pResult);
        return -1;
    }
    const std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> ids = ListedIds();
    for (int i = 0; i < pslUsers->nItem; i++) {
        const char *szName = OLIBCSzListGet(pslUsers, i);
        if (szName == nullptr) {
            continue;
        }
        uint32_t uid = 0;
        uint32_t gid = 0;
        const auto it = ids.find(szName);
        // An id of 0xFFFFFFFF in either place counts as unset, so such a user gets the single
        // lookup before being treated as unreadable.
        const bool fListed = it != ids.end() && it->second.first != 0xFFFFFFFFu && it->second.second != 0xFFFFFFFFu;
        if (fListed) {
            uid = it->second.first;
            gid = it->second.second;
        } else if (ORVAUserGetUGID(szName, &uid, &gid) != 0) {
            ORVA_LOG("get uid/gid failed for %s.", szName);
            RemoveLeftovers(szName);
            continue;
        }
        // Past this point the ids are known; a user on any other uid, say 1030, is left untouched.
        if (uid != kReservedUid) {
            continue;
        }
        ORVAUSER *pUser = nullptr;
        bool fDone = false;
        if (ORVAUserGet(szName, &pUser) == 0) {
            // Only the uid is changed in the record just read, so the other fields go back to
            // ORVAUserSet as they were.
            pUser->uid = 0xFFFFFFFFu;
            const char *rgszNames[1] = {szName};
            fDone = ORVAUserSet(rgszNames, &pUser, 1, &pResult) == 0;
        }
        if (!fDone) {
            ORVA_LOG("Renew ( create) user[%s] uid failed.", szName);
        }
        ORVAUserFree(pUser);
    }
    OLIBCSzListFree(pslUsers);
    OLIBCMResultFree(pResult);
    return 0;
}
