/*
 * Stores an existing user under the same or a new name and notes the pair in the rename hash.
 * Checks come first, on the upper-cased names that serve as keys for both database and hash; then
 * a missing uid or gid is filled in. The database write and the hash insert come last, so an entry
 * refused by a check changes neither.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/unicode.h"
#include "userset_internal.h"

int UserSetUpdate(ORVAUSERDB *pDb, const char *szOldName, ORVAUSER *pUser, OLIBSZHASH **ppshRenames)
{
    if (pDb == nullptr || szOldName == nullptr || pUser == nullptr || pUser->szName == nullptr ||
        ppshRenames == nullptr || *ppshRenames == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szUpper[USER_NAME_UPPER_SIZE];
    const int cchUpper = OLIBCUnicodeUTF8StrUpper(pUser->szName, szUpper, sizeof(szUpper));
    // With a 492-byte buffer, lengths 1 to 491 pass; zero, negative and larger results are refused
    // as a bad name.
    if (cchUpper <= 0 || cchUpper >= static_cast<int>(sizeof(szUpper))) {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        syslog(LOG_NOTICE, "%s:%d pUser->szName[%s] is BAD.", ORVA_SRC, __LINE__, pUser->szName);
        return -1;
    }
    const int cmp = OLIBCUnicodeUTF8StrCaseCmp(szOldName, pUser->szName);
    if (cmp == -2) {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    const int fNewStored = ORVAUserDBCheckExists(pDb, szUpper, cchUpper, nullptr, 0);
    // cmp 0 means the names differ at most in case, so the new name must already be stored: "Bob"
    // to "bob" needs BOB in the database.
    if (cmp == 0 && fNewStored != 1) {
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        ORVA_LOG("szOldName=[%s] is NOT EXIST.", szOldName);
        return -1;
    }
    // A real rename must not land on a user that is already stored.
    if (cmp != 0 && fNewStored == 1) {
        ORVA_ERR_SET(ORVA_ERR_USER_EXISTS);
        ORVA_LOG("pUser->szName[%s] is EXIST.", pUser->szName);
        return -1;
    }
    char szOldUpper[USER_NAME_UPPER_SIZE];
    const int cchOld = OLIBCUnicodeUTF8StrUpper(szOldName, szOldUpper, sizeof(szOldUpper));
    if (cchOld <= 0 || cchOld >= static_cast<int>(sizeof(szOldUpper))) {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed.", szOldName);
        return -1;
    }
    // Keys are upper-cased, so "bob" and "BOB" as old names in one set count as duplicates.
    if (OLIBCSzHashGetValue(*ppshRenames, szOldUpper) != nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        syslog(LOG_NOTICE, "%s:%d Duplicated key:[%s]", ORVA_SRC, __LINE__, szOldUpper);
        return -1;
    }
    if (ORVAUserDBCheckExists(pDb, szOldUpper, cchOld, nullptr, 0) != 1) {
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        ORVA_LOG("szOldName=[%s] is NOT EXIST.", szOldName);
        return -1;
    }
    // pUser belongs to the caller: the failure paths below put these values back, while success
    // leaves the filled-in ones.
    const uint32_t uidGiven = pUser->uid;
    const uint32_t gidGiven = pUser->gid;
    if (pUser->gid == 0xFFFFFFFFu) {
        pUser->gid = USER_DEFAULT_GID;
    }
    // 0xFFFFFFFF keeps the stored uid, unless that is 1022, when a free one is taken. pUser->uid
    // is assigned last, so failures in this block have just the gid to restore.
    if (pUser->uid == 0xFFFFFFFFu) {
        ORVAUSER *pOld = nullptr;
        if (ORVAUserDBGet(pDb, szOldUpper, &pOld) != 0) {
            ORVA_LOG("ORVAUserDBGet failed. OrvaErr=[0x%04X]", OLIBCErrGet());
            pUser->gid = gidGiven;
            return -1;
        }
        const uint32_t uidOld = pOld->uid;
        ORVAUserFree(pOld);
        if (uidOld == USER_UID_REPLACED) {
            uint32_t uid = 0;
            if (ORVAUserGetFreeUid(pDb, &uid) != 0) {
                ORVA_LOG("ORVAUserGetFreeUid failed. OrvaErr=[0x%04X]", OLIBCErrGet());
                pUser->gid = gidGiven;
                return -1;
            }
            pUser->uid = uid;
        } else {
            pUser->uid = uidOld;
        }
    }
    if (ORVAUserDBSet(pDb, szOldUpper, static_cast<size_t>(cchOld), pUser) != 0) {
        pUser->uid = uidGiven;
        pUser->gid = gidGiven;
        return -1;
    }
    // Only a stored entry is a rename the lists may follow.
    if (OLIBCSzHashSetValue(ppshRenames, szOldUpper, pUser->szName) < 0) {
        // The user is already stored by now, so a failed insert is logged and the call still
        // returns 0.
        ORVA_LOG("HashSetValue failed.");
    }
    return 0;
}
