/*
 * Builds a share from the keys of one smb.conf section. The three user lists are checked against
 * the account databases first, because the share's type depends on whether one of them names
 * "@users"; "guest ok" and "writeable" decide only when none does. Status, encryption and FTP bits
 * are then gathered in a temporary share that borrows its strings, and ORVAShareAlloc checks and
 * copies it into the block returned.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

/* Whether "@users" stands in the list as a whole item: "@users_rw" is
 * another group. */
bool NamesUsersGroup(const char *szList)
{
    // Each item is trimmed of blanks before its length is compared. In " @Users ,bob" the comma is
    // at 8, trimming gives b=1 and e=7, and the 6 characters match without regard to case;
    // "@users_rw" has 9 and fails.
    const char *p = szList;
    while (p != nullptr && *p != '\0') {
        const char *pEnd = strchr(p, ',');
        const size_t cch = pEnd != nullptr ? static_cast<size_t>(pEnd - p) : strlen(p);
        size_t b = 0;
        size_t e = cch;
        while (b < e && (p[b] == ' ' || p[b] == '\t')) {
            b++;
        }
        while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\t')) {
            e--;
        }
        if (e - b == 6 && strncasecmp(p + b, "@users", 6) == 0) {
            return true;
        }
        p = pEnd != nullptr ? pEnd + 1 : nullptr;
    }
    return false;
}

bool IsYes(const OLIBSZHASH *pshKeys, const char *szKey)
{
    // A missing key counts as not yes, and so does any other spelling, such as "Yes".
    const char *szValue = OLIBCSzHashGetValue(pshKeys, szKey);
    return szValue != nullptr && strcmp(szValue, "yes") == 0;
}

}  // namespace

ORVASHARE *ShareAllocFromConf(const char *szName, const OLIBSZHASH *pshKeys, ORVAGROUPDB *pGroupDb,
                              ORVAUSERDB *pUserDb)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && pshKeys != nullptr && pshKeys->nUsed > 0, nullptr);
    // Both databases are needed to check the lists, so the share is not built without them.
    if (pGroupDb == nullptr || pUserDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return nullptr;
    }
    // When this key is present, even with an empty value, it takes the place of "invalid users".
    const char *szForbidden = OLIBCSzHashGetValue(pshKeys, "forbidden");
    const char *rgszLists[3] = {
        szForbidden != nullptr ? szForbidden : OLIBCSzHashGetValue(pshKeys, "invalid users"),
        OLIBCSzHashGetValue(pshKeys, "write list"),
        OLIBCSzHashGetValue(pshKeys, "read list"),
    };
    // Same order as rgszLists: the index ties each list to the type it gives.
    static const int rgfTypes[3] = {ORVA_SHARE_FTYPE_NA, ORVA_SHARE_FTYPE_RW, ORVA_SHARE_FTYPE_RO};
    char *rgszChecked[3] = {};
    // Frees the checked lists on every return; rgszUse only borrows them.
    orva::ScopeExit freeChecked([&] {
        for (char *sz : rgszChecked) {
            free(sz);
        }
    });
    // A list whose key is missing stays an empty string, not null.
    const char *rgszUse[3] = {"", "", ""};
    int fType = 0;
    for (int i = 0; i < 3; i++) {
        if (rgszLists[i] == nullptr) {
            continue;
        }
        size_t cbOut = 0;
        if (ORVAUserGetValidUserList2(rgszLists[i], &rgszChecked[i], &cbOut, pGroupDb, pUserDb) != 0) {
            // The list's text is kept: an emptied "invalid users" list would
            // open the share to everyone it denied.
            syslog(LOG_NOTICE, "%s:%d ORVAUserGetValidUserList2 error. sz[%d]=[%s]", ORVA_SRC, __LINE__, i,
                   rgszLists[i]);
            rgszUse[i] = rgszLists[i];
        } else {
            rgszUse[i] = rgszChecked[i];
        }
        // The first list naming the group wins, and 0 means undecided. With "@users" in both the
        // invalid and the write list, i=0 sets ORVA_SHARE_FTYPE_NA and i=1 no longer changes it.
        if (fType == 0 && NamesUsersGroup(rgszUse[i])) {
            fType = rgfTypes[i];
        }
    }
    const char *szGuestOk = OLIBCSzHashGetValue(pshKeys, "guest ok");
    const char *szWriteable = OLIBCSzHashGetValue(pshKeys, "writeable");
    if (fType == 0) {
        fType = ShareFTypeGetFromConf(szGuestOk, szWriteable);
        if (fType < 0) {
            ORVA_LOG("errno=%d unknown error!! guest ok = %s, writeable = %s", OLIBCErrGet(),
                     szGuestOk != nullptr ? szGuestOk : "NULL", szWriteable != nullptr ? szWriteable : "NULL");
            // Values that give no type make the share read-only; the section is not dropped for
            // them.
            fType = ORVA_SHARE_FTYPE_RO;
        }
    }
    const char *szBrowseable = OLIBCSzHashGetValue(pshKeys, "browseable");
    ORVASHARE share = {};
    share.szName = const_cast<char *>(szName);
    share.szComment = const_cast<char *>(OLIBCSzHashGetValue(pshKeys, "comment"));
    share.szPath = const_cast<char *>(OLIBCSzHashGetValue(pshKeys, "path"));
    share.szInvalidUsers = const_cast<char *>(rgszUse[0]);
    share.szWriteList = const_cast<char *>(rgszUse[1]);
    share.szReadList = const_cast<char *>(rgszUse[2]);
    share.fType = fType;
    // Only the exact text "no" gives 0; a missing key or another value gives 1.
    share.browseable = szBrowseable != nullptr && strcmp(szBrowseable, "no") == 0 ? 0 : 1;
    share.status = ORVAShareServiceStatusGet(szName);
    share.cbEncKey = 32;
    // The dump writes the forbidden list only in forbidden mode: reading it
    // back must keep the mode.
    if (szForbidden != nullptr) {
        share.status |= ORVA_SHARE_FORBIDDEN;
    }
    const char *szEncryption = OLIBCSzHashGetValue(pshKeys, "encryption");
    // For a service share these keys are passed over: browseable keeps the value set above and
    // cbEncKey stays 32.
    if ((share.status & ORVA_SHARE_SERVICE) == 0 && szEncryption != nullptr) {
        // One word sets both the state and browseable, overriding the "browseable" key: "hide"
        // gives state 2 and browseable 0, "show" state 3 and browseable 1. An unknown word changes
        // neither.
        static const struct {
            const char *szValue;
            uint32_t state;
            int32_t browseable;
        } rgEnc[] = {{"yes", 2, 1}, {"hide", 2, 0}, {"show", 3, 1}, {"no", 3, 0}};
        for (const auto &enc : rgEnc) {
            if (strcmp(szEncryption, enc.szValue) == 0) {
                // The old state bits are cleared first, or they would mix with the new ones.
                share.status = (share.status & ~static_cast<uint32_t>(ORVA_SHARE_ENC_MASK)) | enc.state;
                share.browseable = enc.browseable;
            }
        }
        if (IsYes(pshKeys, "autodecrypt")) {
            share.status |= ORVA_SHARE_AUTODECRYPT;
        }
        const char *szLen = OLIBCSzHashGetValue(pshKeys, "lenEncKey");
        // Only the exact text "16" gives 16; a missing or different value gives 32.
        share.cbEncKey = szLen != nullptr && strcmp(szLen, "16") == 0 ? 16 : 32;
    }
    // These bits are only added: a key that is not "yes" does not clear one already in the status.
    for (const ShareIFlagKey &key : g_rgShareStatusKeys) {
        if (IsYes(pshKeys, key.szKey)) {
            share.status |= key.bit;
        }
    }
    for (const ShareIFlagKey &key : g_rgShareFtpKeys) {
        if (IsYes(pshKeys, key.szKey)) {
            share.ftpDisable |= static_cast<int32_t>(key.bit);
        }
    }
    // The strings are copied before freeChecked runs, so the new share does not point into the
    // freed lists. A section without "path" leaves szPath null, which ORVAShareAlloc refuses, so
    // null is returned.
    return ORVAShareAlloc(&share);
}
