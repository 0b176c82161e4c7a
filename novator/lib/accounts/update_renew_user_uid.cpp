#include <stdint.h>
#include <stdio.h>
#include <syslog.h>

#include "accounts_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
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
    snprintf(szPrefix, sizeof(szPrefix), "%s:x:%d:", szName, static_cast<int>(kReservedUid));
    RemoveStartingWith(kPasswd, szPrefix, szName);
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
    if (OLIBCUnicodeUTF8StrUpper(szName, szUpper, sizeof(szUpper)) < 0 || szUpper[0] == '\0') {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return;
    }
    snprintf(szPrefix, sizeof(szPrefix), "%s:", szUpper);
    RemoveStartingWith(kAppPrivilege, szPrefix, szName);
}

}  // namespace

extern "C" int UpdateRenewUserUid(void)
{
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    if (pResult == nullptr) {
        ORVA_LOG("Out of memory.");
        return -1;
    }
    // The names ORVAUserEnum lists with the ids of their cache lines, from
    // one walk: a look-up per user would open and check the cache each time.
    ORVALOCALUSERINFO *pUsers = nullptr;
    if (UserILocalUserIdsEnum(&pUsers) < 0) {
        ORVA_LOG("fail to enumerate all users! orvaerr=0x%04X", OLIBCErrGet());
        OLIBCMResultFree(pResult);
        return -1;
    }
    for (const ORVALOCALUSERINFO *p = pUsers; p != nullptr; p = p->pNext) {
        const char *szName = p->szName;
        uint32_t uid = p->uid;
        uint32_t gid = p->gid;
        if ((uid == 0xFFFFFFFFu || gid == 0xFFFFFFFFu) && ORVAUserGetUGID(szName, &uid, &gid) != 0) {
            ORVA_LOG("get uid/gid failed for %s.", szName);
            RemoveLeftovers(szName);
            continue;
        }
        if (uid != kReservedUid) {
            continue;
        }
        ORVAUSER *pUser = nullptr;
        bool fDone = false;
        if (ORVAUserGet(szName, &pUser) == 0) {
            pUser->uid = 0xFFFFFFFFu;
            const char *rgszNames[1] = {szName};
            fDone = ORVAUserSet(rgszNames, &pUser, 1, &pResult) == 0;
        }
        if (!fDone) {
            ORVA_LOG("Renew ( create) user[%s] uid failed.", szName);
        }
        ORVAUserFree(pUser);
    }
    ORVALocalUserInfoFree(&pUsers);
    OLIBCMResultFree(pResult);
    return 0;
}
