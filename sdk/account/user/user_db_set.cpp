/*
 * Creates, changes or renames a user across the database files, and puts the earlier records back
 * if a step fails. ORVAUserDBSet checks the new values, loads the old user with ReadOld, takes a
 * snapshot of the records under both names and uids, deletes the old user and lets StoreUser write
 * the new one. The old hashes and application list must be in memory before the delete, and the
 * snapshot must come before the first change.
 */
#include <stdlib.h>
#include <time.h>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/mresult.h"
#include "user_internal.h"

namespace {

bool HasControl(const char *sz)
{
    // Read as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and
    // count as below 0x20.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(sz); *p != '\0'; p++) {
        if (*p < 0x20 || *p == 0x7F) {
            return true;
        }
    }
    return false;
}

// Fields written as they are into a colon-separated line: a colon shifts
// the fields, a line break adds an account at the next dump.
bool IsSafeField(const char *sz) { return sz == nullptr || (strchr(sz, ':') == nullptr && !HasControl(sz)); }

// Old entries of a change or rename.
struct OldUser {
    ORVAUSER *pUser = nullptr;
    char *szSmb = nullptr;
    // These point into szSmb and may be used only when fSmb is true.
    char *rgSmbField[7] = {};
    bool fSmb = false;
    OLIBSZLIST *pslApps = nullptr;
    ~OldUser()
    {
        ORVAUserFree(pUser);
        if (szSmb != nullptr) {
            explicit_bzero(szSmb, strlen(szSmb));
            free(szSmb);
        }
        OLIBCSzListFree(pslApps);
    }
};

// szOld is used directly as the record key, so it must already be in key form. A missing smb
// record is no error and leaves fSmb false; any other failure to read it is.
int ReadOld(ORVAUSERDB *pDb, const char *szOld, OldUser *pOld)
{
    if (ORVAUserDBGet(pDb, szOld, &pOld->pUser) != 0) {
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        return -1;
    }
    void *pValue = nullptr;
    size_t cbValue = 0;
    const int ret = OLIBCBdbGet(pDb->pPWDSMB, szOld, strlen(szOld) + 1, &pValue, &cbValue);
    if (ret == 0) {
        pOld->szSmb = UserIValueText(pValue, cbValue);
        explicit_bzero(pValue, cbValue);
    }
    OLIBCBdbFree(pValue);
    if (ret != 0) {
        if (OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
            return -1;
        }
    } else {
        if (pOld->szSmb == nullptr || UserISplitFields(pOld->szSmb, pOld->rgSmbField, 7) != 0) {
            return -1;
        }
        pOld->fSmb = true;
    }
    // Null can mean no list or a failed read; ORVAUserDBSet tells them apart by the snapshot.
    pOld->pslApps = OLIBCListDBGet1(pDb->pAppPrivilege, szOld, 0);
    return 0;
}

int StoreText(OLIBBDB *pDb, const char *szKey, const char *szValue)
{
    return OLIBCBdbSet(pDb, szKey, strlen(szKey) + 1, szValue, strlen(szValue) + 1);
}

// Every record after the old user's delete; -1 leaves them to be put back.
int StoreUser(ORVAUSERDB *pDb, const char *szKey, ORVAUSER *pUser, const OldUser *pOld, bool fKeepUid)
{
    // One buffer holds the passwd, misc, shadow and smb lines in turn.
    char *szLine = nullptr;
    size_t cbLine = 0;
    orva::ScopeExit freeLine([&] {
        if (szLine != nullptr) {
            explicit_bzero(szLine, cbLine);
        }
        free(szLine);
    });
    if (ORVAUserDBPack(pUser, &szLine, &cbLine) < 0) {
        return -1;
    }
    if (StoreText(pDb->pPWDName, szKey, szLine) != 0) {
        ORVA_LOG("OLIBCBdbSet pPWDName %s failed. orvaerr=0x%04X", szKey, OLIBCErrGet());
        return -1;
    }
    // With fKeepUid the delete was refused for a system user, so the uid record already stored is
    // left in place.
    if (!fKeepUid) {
        char szUidKey[USER_UID_KEY_SIZE + 8];
        snprintf(szUidKey, sizeof(szUidKey), "%016u", pUser->uid);
        if (OLIBCBdbSet(pDb->pPWDUID, szUidKey, strlen(szUidKey) + 1, szKey, strlen(szKey) + 1) != 0) {
            ORVA_LOG("OLIBCBdbSet pPWDUID failed. orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    // For bob with the mail "m" the line is "bob:0:m"; ORVAUserDBGet reads the middle field back
    // as the privilege.
    const char *szFormatMisc = "%s:0:%s";
    const int cchMisc = snprintf(nullptr, 0, szFormatMisc, pUser->szName, pUser->szMail);
    if (OLIBCCheckAndRealloc(reinterpret_cast<void **>(&szLine), &cbLine, static_cast<size_t>(cchMisc) + 1) != 0) {
        return -1;
    }
    snprintf(szLine, cbLine, szFormatMisc, pUser->szName, pUser->szMail);
    if (StoreText(pDb->pPWDOrvaser, szKey, szLine) != 0) {
        ORVA_LOG("OLIBCBdbSet pPWDOrvaser failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // The list is read under the old name and stored under the new key, which carries it through a
    // rename.
    if (pOld != nullptr && pOld->pslApps != nullptr &&
        OLIBCListDBSet1(pDb->pAppPrivilege, szKey, pOld->pslApps, 0) != 0) {
        ORVA_LOG("OLIBCListDBSet1 failed. orvaerr=[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }

    // The stored hash given back unchanged keeps the password.
    char szHash[128];
    bool fChanged = true;
    if (pOld != nullptr && strcmp(pOld->pUser->szPassword, pUser->szPassword) == 0) {
        snprintf(szHash, sizeof(szHash), "%s", pOld->pUser->szPassword);
        fChanged = false;
    } else {
        // Any other text is taken as a plain password and hashed; the old hash is passed along, or
        // an empty string for a new user.
        const char *szNewHash =
            SzSDKIWrapMD5Encrypt(pUser->szPassword, pOld != nullptr ? pOld->pUser->szPassword : "");
        if (szNewHash == nullptr) {
            ORVA_LOG("SzSDKIWrapMD5Encrypt failed. orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        snprintf(szHash, sizeof(szHash), "%s", szNewHash);
    }
    orva::ScopeExit wipeHash([&] { explicit_bzero(szHash, sizeof(szHash)); });
    const time_t now = time(nullptr);
    // Whole days since 1970: a time of 172800 seconds gives day 2.
    const long day = static_cast<long>(now / 86400);
    // A minimum above the maximum of 99999 marks a password the user cannot change, which is what
    // ORVAUserDBGet tests for.
    const long minimum = pUser->fCannotChangePassword ? 100000 : 0;
    // A negative expireDay leaves the expiry field empty, while 20000 gives "7::20000:" at the
    // end. Both forms have nine fields. The second format ignores the last argument, which printf
    // allows.
    const char *szFormat = pUser->expireDay >= 0 ? "%s:%s:%ld:%ld:%d:7::%ld:" : "%s:%s:%ld:%ld:%d:7:::";
    const int cchShadow = snprintf(nullptr, 0, szFormat, pUser->szName, szHash, day, minimum, 99999,
                                   static_cast<long>(pUser->expireDay));
    if (OLIBCCheckAndRealloc(reinterpret_cast<void **>(&szLine), &cbLine, static_cast<size_t>(cchShadow) + 1) != 0) {
        return -1;
    }
    snprintf(szLine, cbLine, szFormat, pUser->szName, szHash, day, minimum, 99999,
             static_cast<long>(pUser->expireDay));
    if (StoreText(pDb->pPWDShadow, szKey, szLine) != 0) {
        ORVA_LOG("OLIBCBdbSet pPWDShadow failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }

    char szLM[USER_HASH_HEX_SIZE];
    char szNT[USER_HASH_HEX_SIZE];
    orva::ScopeExit wipeHex([&] {
        explicit_bzero(szLM, sizeof(szLM));
        explicit_bzero(szNT, sizeof(szNT));
    });
    if (pOld == nullptr || !pOld->fSmb || fChanged) {
        if (UserLMHashHex(pUser->szPassword, szLM) != 0 || UserNTHashHex(pUser->szPassword, szNT) != 0) {
            return -1;
        }
    } else {
        // For an unchanged password only its stored hash is at hand, not the plain text, so both
        // smb hashes are taken over from the old line.
        snprintf(szLM, sizeof(szLM), "%s", pOld->rgSmbField[2]);
        snprintf(szNT, sizeof(szNT), "%s", pOld->rgSmbField[3]);
    }
    const char *szFormatSmb = "%s:%d:%s:%s:[U          ]:LCT-%08X:";
    const int cchSmb = snprintf(nullptr, 0, szFormatSmb, pUser->szName, static_cast<int>(pUser->uid), szLM, szNT,
                                static_cast<unsigned>(now));
    if (OLIBCCheckAndRealloc(reinterpret_cast<void **>(&szLine), &cbLine, static_cast<size_t>(cchSmb) + 1) != 0) {
        return -1;
    }
    snprintf(szLine, cbLine, szFormatSmb, pUser->szName, static_cast<int>(pUser->uid), szLM, szNT,
             static_cast<unsigned>(now));
    if (StoreText(pDb->pPWDSMB, szKey, szLine) != 0) {
        ORVA_LOG("OLIBCBdbSet pPWDSMB failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

// A null szOldName creates a user, one equal to the new key changes that user, and a different one
// renames it. pUser->szPassword is either a new plain password or the stored hash handed back to
// keep the old one.
extern "C" int ORVAUserDBSet(ORVAUSERDB *pDb, const char *szOldName, size_t cchOldName, ORVAUSER *pUser)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pUser, -1);
    (void)cchOldName;
    if (!ORVAUserIsValidName(pUser->szName)) {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    if (UserINameKind(pUser->szName) != ORVA_ACCOUNT_KIND_LOCAL) {
        return -1;
    }
    // The description may contain colons, since ORVAUserDBPack encodes them; control characters
    // are refused there too.
    if (!IsSafeField(pUser->szHome) || !IsSafeField(pUser->szShell) || !IsSafeField(pUser->szMail) ||
        (pUser->szDescription != nullptr && HasControl(pUser->szDescription))) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    if (UserIKeyOfName(pUser->szName, szKey) < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed [%s]", pUser->szName);
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    // A change of case alone is no rename: old key "BOB" and new name "bob" give the same key.
    const bool fSameKey = szOldName != nullptr && strcmp(szOldName, szKey) == 0;

    OldUser old;
    if (szOldName != nullptr) {
        if (ReadOld(pDb, szOldName, &old) != 0) {
            return -1;
        }
    }
    // A new name must be free, also for a rename: storing over another
    // user's records would merge the two accounts.
    if (!fSameKey && ORVAUserDBCheckExists(pDb, szKey, static_cast<int>(strlen(szKey)), nullptr, 0) == 1) {
        ORVA_ERR_SET(ORVA_ERR_USER_EXISTS);
        return -1;
    }

    UserISnapshot *pSnap = static_cast<UserISnapshot *>(calloc(1, sizeof(UserISnapshot)));
    if (pSnap == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeSnap([&] {
        UserISnapshotFree(pSnap);
        free(pSnap);
    });
    // The application list must stay fifth here and the old name first in the loop below, because
    // rgSlots[4] is later read as the old name's list.
    OLIBBDB *rgNameFiles[] = {pDb->pPWDName, pDb->pPWDSMB, pDb->pPWDOrvaser, pDb->pPWDShadow, pDb->pAppPrivilege};
    char szUidKey[USER_UID_KEY_SIZE + 8];
    for (const char *sz : {szOldName, static_cast<const char *>(szKey)}) {
        if (sz == nullptr) {
            continue;
        }
        for (OLIBBDB *p : rgNameFiles) {
            if (UserISnapshotAdd(pSnap, p, sz) != 0) {
                return -1;
            }
        }
    }
    // Both uids are covered because a change may move the user from one uid record to another.
    for (const ORVAUSER *p : {static_cast<const ORVAUSER *>(old.pUser), static_cast<const ORVAUSER *>(pUser)}) {
        if (p == nullptr) {
            continue;
        }
        snprintf(szUidKey, sizeof(szUidKey), "%016u", p->uid);
        if (UserISnapshotAdd(pSnap, pDb->pPWDUID, szUidKey) != 0) {
            return -1;
        }
    }
    // An application list that is stored but could not be read would be
    // lost by the rename.
    if (szOldName != nullptr && old.pslApps == nullptr && pSnap->rgSlots[4].cValues > 0) {
        return -1;
    }

    // Defaults; the caller's home and description are given back.
    char *szHomeGiven = pUser->szHome;
    char szHome[525];
    orva::ScopeExit giveBack([&] { pUser->szHome = szHomeGiven; });
    if (pUser->szHome == nullptr) {
        snprintf(szHome, sizeof(szHome), "%s/%s", ORVA_USER_HOME_BASE, pUser->szName);
        // This points to a local buffer, so giveBack must restore the pointer on every way out.
        pUser->szHome = szHome;
    }
    // Unlike the home, the defaults for shell, password and mail remain in pUser after the return.
    if (pUser->szShell == nullptr) {
        pUser->szShell = const_cast<char *>(ORVA_USER_DEFAULT_SHELL);
    }
    if (pUser->szPassword == nullptr) {
        pUser->szPassword = const_cast<char *>("");
    }
    if (pUser->szMail == nullptr) {
        pUser->szMail = const_cast<char *>("");
    }

    bool fKeepUid = false;
    int ret = 0;
    if (szOldName != nullptr && ORVAUserDBDelete(pDb, szOldName) != 0) {
        // A system user cannot be deleted, but its records may be rewritten under the same key; a
        // rename of one fails here.
        if (OLIBCErrGet() == ORVA_ERR_SYSTEM_USER && fSameKey) {
            fKeepUid = true;
        } else {
            ret = -1;
        }
    }
    if (ret == 0) {
        ret = StoreUser(pDb, szKey, pUser, szOldName != nullptr ? &old : nullptr, fKeepUid);
    }
    if (ret != 0) {
        // The first error is saved because the restore and the removal below can set errors of
        // their own, and the caller needs the cause.
        const uint32_t err = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        const int line = OLIBCErrGetLine();
        if (UserISnapshotRestore(pSnap) != 0) {
            ORVA_LOG("user records of %s could not be put back, removing the user database", szKey);
            // Records put back only in part must not stay in use; with the live files gone, the
            // next open rebuilds them from the source files.
            UserIDBRemoveLive();
        }
        OLIBCErrSetEx(err, szFile, line);
        return -1;
    }
    return 0;
}
