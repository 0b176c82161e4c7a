/*
 * Walks a fixed table of mail groups and users and adds to the account files what the name lookups
 * do not find. Groups stand before the users that belong to them. Entries already there are left
 * alone, so the step can run again, and the first failed write ends it with -1.
 */
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

struct MailAccount {
    bool fUser;
    const char *szName;
    const char *szFile;
    const char *szLine;
    const char *szShadow;  // a user's second line, or null
};

const MailAccount kAccounts[] = {
    {false, "postfix", "/etc/group", "postfix:x:125:postfix", nullptr},
    {false, "maildrop", "/etc/group", "maildrop:x:126:", nullptr},
    {false, "dovecot", "/etc/group", "dovecot:x:143:dovecot", nullptr},
    {true, "postfix", "/etc/passwd", "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin",
     "postfix:*:10933:0:99999:7:::"},
    {true, "dovecot", "/etc/passwd", "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin",
     "dovecot:*:10933:0:99999:7:::"},
};

bool AddFirst(const char *szFile, const char *szLine)
{
    // The longest table line has 54 characters, so 80 bytes hold it whole; a longer one would be
    // cut silently.
    char szBuf[80];
    snprintf(szBuf, sizeof(szBuf), "%s", szLine);
    if (OLIBCFileAddLine(szFile, nullptr, szBuf, 0) < 1) {
        ORVA_LOG("Failed to OLIBCFileAddLine in to %s.", szFile);
        return false;
    }
    return true;
}

// A user's shadow line, by its name.
int ShadowLine(const char *szName)
{
    char szPattern[64];
    char szLine[256];
    // The colon ends the name, so "postfix:" does not match a line of "postfix2".
    snprintf(szPattern, sizeof(szPattern), "%s:", szName);
    return OLIBCFileGetLine("/etc/shadow", szPattern, szLine, sizeof(szLine), OLIB_FILE_MATCH_START);
}

}  // namespace

extern "C" int UpdateCreatePostbayUsers(void)
{
    int ret = 0;
    for (const MailAccount &a : kAccounts) {
        const bool fPresent = a.fUser ? getpwnam(a.szName) != nullptr : getgrnam(a.szName) != nullptr;
        // A run cut after a user's passwd line left it without its shadow
        // line: that one is still to add.
        const bool fShadowPresent = a.szShadow == nullptr || (fPresent && ShadowLine(a.szName) != 0);
        // Only the name counts: an account found under another id is kept as it is.
        if (fPresent && fShadowPresent) {
            continue;
        }
        // The passwd line goes first; if it fails, no shadow line is tried.
        if ((!fPresent && !AddFirst(a.szFile, a.szLine)) || (!fShadowPresent && !AddFirst("/etc/shadow", a.szShadow))) {
            ret = -1;
            break;
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateCreatePostbayUsers", ret);
    return ret;
}
