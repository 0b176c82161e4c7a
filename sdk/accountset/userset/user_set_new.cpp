/*
 * Stores one new user, picking a free uid when none is given. A picked uid is also written to an
 * index record in the uid database, and the two writes count as one: if the index fails, the user
 * is deleted and the old index put back. Returns 0 when stored, -1 when refused or undone, and -2
 * when the live database had to be removed.
 */
#include <string.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"
#include "orva/unicode.h"
#include "userset_internal.h"

namespace {

const char kCurrentUid[] = "#CURRENT_UID";

// Puts the uid index back as it was before this entry.
int IndexRestore(ORVAUSERDB *pDb, bool fHad, int32_t old)
{
    const size_t cbKey = strlen(kCurrentUid);
    if (fHad) {
        return OLIBCBdbNumberSet(pDb->pPWDUID, kCurrentUid, cbKey, old);
    }
    // An index that was not there before must be absent again, so a missing key is as good as a
    // deletion.
    if (OLIBCBdbDelete(pDb->pPWDUID, kCurrentUid, cbKey) != 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        return -1;
    }
    return 0;
}

}  // namespace

int UserSetNew(ORVAUSERDB *pDb, ORVAUSER *pUser)
{
    ORVA_CHECK_ARG(((void *)0) != pDb && ((void *)0) != pUser && ((void *)0) != pUser->szName, -1);
    char szUpper[USER_NAME_UPPER_SIZE];
    const int cchUpper = OLIBCUnicodeUTF8StrUpper(pUser->szName, szUpper, sizeof(szUpper));
    // A length of 0 is refused as well, so an empty name never becomes a key.
    if (cchUpper <= 0 || cchUpper >= static_cast<int>(sizeof(szUpper))) {
        syslog(LOG_NOTICE, "%s:%d pUser->szName[%s] is BAD.", ORVA_SRC, __LINE__, pUser->szName);
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    if (ORVAUserDBCheckExists(pDb, szUpper, cchUpper, nullptr, 0) == 1) {
        ORVA_ERR_SET(ORVA_ERR_USER_EXISTS);
        ORVA_LOG("pUser->szName[%s] is EXIST.", pUser->szName);
        return -1;
    }
    // Kept so that a failed store can hand the record back with the caller's own value.
    const uint32_t gidGiven = pUser->gid;
    if (pUser->gid == 0xFFFFFFFFu) {
        pUser->gid = USER_DEFAULT_GID;
    }
    bool fNewUid = false;
    // All bits set asks for a free uid; any other value is stored as given.
    if (pUser->uid == 0xFFFFFFFFu) {
        uint32_t uid = 0;
        if (ORVAUserGetFreeUid(pDb, &uid) != 0) {
            ORVA_LOG("ORVAUserGetFreeUid failed. OrvaErr=[0x%04X]", OLIBCErrGet());
            return -1;
        }
        pUser->uid = uid;
        fNewUid = true;
    }
    int32_t oldIndex = 0;
    bool fHadIndex = false;
    // The old index is read before the user is stored, while it can still be put back. A missing
    // one is normal; any other read error stops here with nothing written.
    if (fNewUid) {
        if (OLIBCBdbNumberGet(pDb->pPWDUID, kCurrentUid, strlen(kCurrentUid), &oldIndex) == 0) {
            fHadIndex = true;
        } else if (OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
            ORVA_ERR_SET(ORVA_ERR_DB_GET);
            return -1;
        }
    }
    // A record built without a home reads "": it gets the default home.
    char *szHomeGiven = pUser->szHome;
    if (szHomeGiven != nullptr && szHomeGiven[0] == '\0') {
        pUser->szHome = nullptr;
    }
    const int retSet = ORVAUserDBSet(pDb, nullptr, 0, pUser);
    pUser->szHome = szHomeGiven;
    if (retSet != 0) {
        if (fNewUid) {
            pUser->uid = 0xFFFFFFFFu;
        }
        pUser->gid = gidGiven;
        return -1;
    }
    // A uid chosen by the caller leaves the index alone.
    if (!fNewUid) {
        return 0;
    }
    uint32_t err = 0;
    // With an index of 1026 and a picked uid of 1027, the record is deleted and written again as
    // 1027. If that write fails, IndexRestore puts 1026 back.
    if (OLIBCBdbDelete(pDb->pPWDUID, kCurrentUid, strlen(kCurrentUid)) != 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        err = ORVA_ERR_DB_DEL;
    } else if (OLIBCBdbNumberSet(pDb->pPWDUID, kCurrentUid, strlen(kCurrentUid), static_cast<int32_t>(pUser->uid)) !=
               0) {
        err = ORVA_ERR_DB_PUT;
    }
    if (err == 0) {
        return 0;
    }
    // The entry is all or nothing: the stored user goes again. When even
    // that fails, the live database cannot be trusted and goes too.
    int ret = -1;
    if (ORVAUserDBDelete(pDb, szUpper) != 0 || IndexRestore(pDb, fHadIndex, oldIndex) != 0) {
        ORVA_LOG("new user %s could not be taken back, removing the user database", pUser->szName);
        ORVAUserDBLiveRemove();
        // Tells the caller to end its loop, since the database it was filling is gone.
        ret = -2;
    }
    pUser->uid = 0xFFFFFFFFu;
    pUser->gid = gidGiven;
    // Set last, because the undo calls may have replaced the error that started them.
    ORVA_ERR_SET(err);
    return ret;
}
