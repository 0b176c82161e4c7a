/*
 * Creates, changes or renames a group between a PRE and a POST plugin run. ORVAGroupSet takes the
 * locks and calls GroupSetLocked, which checks the names, stores the record, notes a newly drawn
 * gid, dumps the group files and last rewrites the share lists. The first failing step ends the
 * work, and what was stored before it is not undone. A database still open at that point goes back
 * through ppDb and is closed after the POST run, before the unlock.
 */
#include <string.h>
#include <syslog.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"
#include "orva/group_dump.h"
#include "orva/lock.h"
#include "orva/unicode.h"
#include "orva/user_files.h"
#include "groupset_internal.h"

namespace {

const char kCurrentGid[] = "#CURRENT_GID";

// Steps between the locks and the POST run; the database stays open for the
// caller to close.
int GroupSetLocked(const char *szOldName, ORVAGROUP *pGroup, ORVAGROUPDB **ppDb)
{
    *ppDb = ORVAGroupDBOpen();
    if (*ppDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    ORVAGROUPDB *pDb = *ppDb;
    // Refused before anything is stored: the dump could not write the group
    // file back (a name on two lines), and a stored change would stand in
    // the database alone. Nor can it while two users share a name: the
    // member lists were respelled to the one stored, moving a membership
    // from one user to the other.
    if (ORVAGroupDBNamesOnce(pDb) != 1) {
        return -1;
    }
    // Opened for this one check and closed again before the group is stored.
    ORVAUSERDB *pUserDb = ORVAUserDBOpen();
    const int fUsersOnce = pUserDb != nullptr ? ORVAUserDBNamesOnce(pUserDb) : -1;
    if (pUserDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    }
    ORVAUserDBClose(pUserDb);
    if (fUsersOnce != 1) {
        return -1;
    }
    bool fNewGid = false;
    if (pGroup->gid == 0xFFFFFFFFu) {
        // The gid is written into the caller's record and stays there even when a later step
        // fails. Getting the marker value back counts as a failure too, since it stands for "no
        // gid chosen".
        if (ORVAGroupGetFreeGid(pDb, &pGroup->gid) != 0 || pGroup->gid == 0xFFFFFFFFu) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        fNewGid = true;
    }
    char szUpper[GROUP_NAME_BUF_SIZE];
    const int cchUpper = OLIBCUnicodeUTF8StrUpper(pGroup->szName, szUpper, sizeof(szUpper));
    // The length is compared with the 128-byte buffer, so an upper-cased name of 127 bytes is the
    // longest accepted; a longer one is refused, not cut.
    if (cchUpper <= 0 || cchUpper >= static_cast<int>(sizeof(szUpper))) {
        syslog(LOG_NOTICE, "%s:%d pGroup->szName[%s] is BAD.", ORVA_SRC, __LINE__, pGroup->szName);
        ORVA_ERR_SET(ORVA_ERR_GROUP_BAD_NAME);
        return -1;
    }
    const int fExists = ORVAGroupDBCheckExists(pDb, szUpper, static_cast<uint32_t>(cchUpper), nullptr, 0);
    // "Not found" is the one failed lookup that may go on. Another error has to stop here, or a
    // taken name could pass for a free one.
    if (fExists != 1 && OLIBCErrGet() != ORVA_ERR_GROUP_NOT_EXIST) {
        return -1;
    }
    // Names equal apart from case, such as "Staff" and "staff", mean a change in place, so the
    // group must exist. Otherwise, creation included, the new name must still be free.
    if (szOldName != nullptr && OLIBCUnicodeUTF8StrCaseCmp(szOldName, pGroup->szName) == 0) {
        if (fExists != 1) {
            ORVA_ERR_SET(ORVA_ERR_GROUP_NOT_EXIST);
            return -1;
        }
    } else if (fExists == 1) {
        ORVA_ERR_SET(ORVA_ERR_GROUP_EXISTS);
        return -1;
    }
    // Takes the spelling held in the database, because share lists are matched byte for byte: with
    // "STAFF" from the caller and "Staff" stored, a search for the caller's text would miss
    // "@Staff".
    char szStoredOld[GROUP_NAME_BUF_SIZE] = "";
    int rc = 0;
    if (szOldName != nullptr) {
        char szOldUpper[GROUP_NAME_BUF_SIZE];
        const int cchOld = OLIBCUnicodeUTF8StrUpper(szOldName, szOldUpper, sizeof(szOldUpper));
        if (cchOld < 0 || cchOld >= static_cast<int>(sizeof(szOldUpper))) {
            return -1;
        }
        if (cchOld == 0) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        if (ORVAGroupDBCheckExists(pDb, szOldUpper, static_cast<uint32_t>(cchOld), szStoredOld,
                                   sizeof(szStoredOld)) != 1) {
            ORVA_ERR_SET(ORVA_ERR_GROUP_NOT_EXIST);
            return -1;
        }
        rc = ORVAGroupDBSet(pDb, szOldUpper, static_cast<uint32_t>(cchOld), pGroup);
    } else {
        rc = ORVAGroupDBSet(pDb, nullptr, 0, pGroup);
    }
    if (rc != 0) {
        ORVA_LOG("ORVAGroupDBSet failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    if (fNewGid) {
        // A missing key is no failure: the free-gid search counts from the
        // highest gid then.
        if (OLIBCBdbDelete(pDb->pGRPGID, kCurrentGid, strlen(kCurrentGid)) != 0 &&
            OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
            ORVA_ERR_SET(ORVA_ERR_DB_DEL);
            return -1;
        }
        if (OLIBCBdbNumberSet(pDb->pGRPGID, kCurrentGid, strlen(kCurrentGid), static_cast<int32_t>(pGroup->gid)) !=
            0) {
            ORVA_ERR_SET(ORVA_ERR_DB_PUT);
            return -1;
        }
    }
    if (ORVAGroupDBDump(pDb) != 0) {
        ORVA_LOG("ORVAGroupDBDump failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // Closed and nulled here, so that the caller does not close it a second time.
    ORVAGroupDBClose(pDb);
    *ppDb = nullptr;
    // A failure from here on returns -1 although the group is already stored and dumped.
    if (szOldName != nullptr && GroupRenameInSmbConf(szStoredOld, pGroup->szName) != 0) {
        ORVA_LOG("Rename group in smb.conf failed.");
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAGroupSet(const char *szOldName, ORVAGROUP *pGroup)
{
    if (pGroup == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    PLUGIN_COMMON_DATA handle;
    ORVAPluginInit(GROUP_PLUGIN_MODULE, GROUP_PLUGIN_EVENT, &handle);
    GroupPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle, szOldName, pGroup->szName, 0);
    int result = -1;
    ORVAGROUPDB *pDb = nullptr;
    const bool fLocked = OLIBCFileLock(GROUP_SET_LOCKS | ORVA_LOCK_EX | ORVA_LOCK_NB, GROUP_SET_LOCK_TIMEOUT) == 0;
    if (!fLocked) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
    } else {
        result = GroupSetLocked(szOldName, pGroup, &pDb);
    }
    // Also runs when the locks were not obtained, with RESULT -1. An unlock failure comes later
    // and is not seen by the plugins.
    GroupPluginAction(ORVA_PLUGIN_ACTION_POST, &handle, szOldName, pGroup->szName, result);
    ORVAPluginExit(&handle);
    // Non-null only when GroupSetLocked stopped between its open and its own close.
    if (pDb != nullptr) {
        ORVAGroupDBClose(pDb);
    }
    if (fLocked && OLIBCFileUnlock(GROUP_SET_LOCKS) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        result = -1;
    }
    return result;
}
