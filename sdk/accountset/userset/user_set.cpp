/*
 * Stores a batch of new and changed users and brings what depends on their names into line.
 * ORVAUserSet checks the input, prepares the results and plugins, takes the locks and hands over
 * to UserSetLocked. That stores the entries one by one, writes the account files, and only then
 * updates share lists, groups, home folders and FTP settings. Selection flags carry the outcome of
 * the first part to the second. Cleanup runs through two labels, and the error of the set is kept
 * across both.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/group.h"
#include "orva/group_dump.h"
#include "orva/power.h"
#include "orva/share.h"
#include "orva/unicode.h"
#include "orva/user_files.h"
#include "userset_internal.h"

namespace {

// What one call owns from step 3 on.
struct UserSetState {
    // A null entry marks a new user; otherwise it is the name the user had before this set.
    const char **rgszOld = nullptr;
    ORVAUSER **rgpUsers = nullptr;
    int n = 0;
    OLIBMRESULT **ppResult = nullptr;
    // Points at the core error codes of *ppResult and is not freed here; the plugins read the same
    // codes.
    uint32_t *rgCoreErrors = nullptr;
    // Renames keyed by upper-case old name, as the list rewriter looks them up.
    OLIBSZHASH *pshRenames = nullptr;
    // One flag per user, set to 1 once the entry is stored and its result recorded; the follow-up
    // steps skip the others.
    char *rgfSelected = nullptr;
    USER_PLUGIN_DATA *pPlugin = nullptr;
    bool fPluginReady = false;
    // Set once ORVAUserDBSetBegin has succeeded, so that ORVAUserSet knows a matching end is due.
    bool fMarked = false;
};

// Later steps use szName without testing it again, so one bad record refuses the whole batch.
bool RecordsUsable(ORVAUSER **rgpUsers, int n)
{
    for (int i = 0; i < n; i++) {
        if (rgpUsers[i] == nullptr || rgpUsers[i]->szName == nullptr || rgpUsers[i]->szName[0] == '\0') {
            return false;
        }
    }
    return true;
}

// Takes back every result, including those of users already stored, once the live database has
// been removed.
void AllNotDone(UserSetState *pState)
{
    for (int i = 0; i < pState->n; i++) {
        pState->rgCoreErrors[i] = ORVA_ERR_NOT_DONE;
        pState->rgfSelected[i] = 0;
    }
}

const char *ExpireState(const ORVAUSER *pOld, const ORVAUSER *pNew)
{
    const int fWasExpired = ORVAUserCheckExpired(pOld->expireDay);
    const int fExpires = ORVAUserCheckExpired(pNew->expireDay);
    // Only 1 counts as expired, so any other answer of the check is treated as not expired. Going
    // from 1 to 0 gives enabled, from 0 to 1 disabled, and the rest unchanged.
    if (fWasExpired == 1 && fExpires != 1) {
        return USER_EXPIRE_ENABLED;
    }
    if (fWasExpired != 1 && fExpires == 1) {
        return USER_EXPIRE_DISABLED;
    }
    return USER_EXPIRE_UNCHANGED;
}

// Step 9b for one changed user. 0 stored, -1 failed (the entry's error
// recorded), -2 the loop ends here.
int EntryUpdate(UserSetState *pState, ORVAUSERDB *pDb, int i)
{
    const char *szOld = pState->rgszOld[i];
    ORVAUSER *pUser = pState->rgpUsers[i];
    char szOldUpper[USER_NAME_UPPER_SIZE];
    const int cchOld = OLIBCUnicodeUTF8StrUpper(szOld, szOldUpper, sizeof(szOldUpper));
    if (cchOld < 0 || cchOld >= static_cast<int>(sizeof(szOldUpper))) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed.", szOld);
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -2;
    }
    // A missing old user is told by the update (a name given twice before
    // a name not stored).
    ORVAUSER *pOld = nullptr;
    // The old record serves only to compare expiry, so a failed read costs the plugins the state
    // but does not stop the update.
    if (ORVAUserDBGet(pDb, szOldUpper, &pOld) != 0) {
        ORVA_LOG("ORVAUserDBGet failed. OrvaErr=[0x%04X]", OLIBCErrGet());
    } else if (pState->pPlugin != nullptr && pState->pPlugin->rgszExpireStates != nullptr) {
        pState->pPlugin->rgszExpireStates[i] = ExpireState(pOld, pUser);
    }
    ORVAUserFree(pOld);
    // A changed user lives in its home below the homes folder whatever the
    // record says; the caller's pointer is given back.
    char szHome[USER_NAME_UPPER_SIZE + sizeof(USER_HOME_ROOT) + 2];
    const int cchHome = snprintf(szHome, sizeof(szHome), "%s/%s", USER_HOME_ROOT, pUser->szName);
    if (cchHome < 0 || cchHome >= static_cast<int>(sizeof(szHome))) {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    char *szHomeGiven = pUser->szHome;
    // szHome lives on this stack frame, so the record may point to it only during the update. The
    // given pointer has to be back in place on success and failure alike.
    pUser->szHome = szHome;
    const int ret = UserSetUpdate(pDb, szOld, pUser, &pState->pshRenames);
    pUser->szHome = szHomeGiven;
    if (ret != 0) {
        syslog(LOG_NOTICE, "%s:%d UserSetUpdate(%s) failed. [0x%04X %s:%d]", ORVA_SRC, __LINE__, szOld,
               OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}

// Steps 9 to 11 under the locks; the database is the caller's to close.
// The set's result.
int UserSetLocked(UserSetState *pState, ORVAUSERDB **ppDb)
{
    // Counted again under the exclusive locks: two sets that each passed
    // the first check could otherwise disable both of two administrators.
    if (UserCheckValidAdmin(pState->rgszOld, pState->rgpUsers, pState->n) != 1) {
        return -1;
    }
    // The share and group caches are made current against the users as
    // they are now: one rebuilt after the users changed would drop a renamed
    // user from its lists (its old name no user any more) before the rename
    // could reach them.
    ORVASHAREDB *pShareDb = ORVAShareDBOpen();
    // Opening is all that is wanted here, and a database that does not open does not stop the set.
    if (pShareDb != nullptr) {
        ORVAShareDBClose(pShareDb);
    }
    ORVAGROUPDB *pGroupDb = ORVAGroupDBOpen();
    if (pGroupDb != nullptr) {
        // A rename rewrites the member lists after the account files are
        // written; a group file that cannot be written back refuses the set
        // before anything is.
        bool fRenames = false;
        // New users have no old name and do not count. A change of case alone, such as bob to Bob,
        // does count as a rename.
        for (int i = 0; i < pState->n; i++) {
            fRenames = fRenames ||
                       (pState->rgszOld[i] != nullptr && strcmp(pState->rgszOld[i], pState->rgpUsers[i]->szName) != 0);
        }
        // Without a rename the member lists are not rewritten, so the check is skipped and taken
        // as passed.
        const int fOnce = fRenames ? ORVAGroupDBNamesOnce(pGroupDb) : 1;
        ORVAGroupDBClose(pGroupDb);
        if (fOnce != 1) {
            return -1;
        }
    }
    *ppDb = ORVAUserDBOpen();
    if (*ppDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    if (ORVAUserDBSetBegin() != 0) {
        return -1;
    }
    pState->fMarked = true;
    ORVAUSERDB *pDb = *ppDb;
    bool fStored = false;
    bool fEndedEarly = false;
    for (int i = 0; i < pState->n && !fEndedEarly; i++) {
        ORVAUSER *pUser = pState->rgpUsers[i];
        const char *szOld = pState->rgszOld[i];
        int ret = 0;
        if (szOld != nullptr) {
            ret = EntryUpdate(pState, pDb, i);
        } else {
            ret = UserSetNew(pDb, pUser);
            if (ret == 0 && pState->pPlugin != nullptr && pState->pPlugin->rgszExpireStates != nullptr) {
                pState->pPlugin->rgszExpireStates[i] = USER_EXPIRE_UNCHANGED;
            }
            if (ret != 0) {
                syslog(LOG_NOTICE, "%s:%d UserSetNew(%s) failed. [0x%04X %s:%d]", ORVA_SRC, __LINE__,
                       pUser->szName, OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
            }
        }
        // The entry that ended the loop gets no code of its own and keeps the not-done code from
        // the start, as do the users after it.
        if (ret == -2) {
            fEndedEarly = true;
            break;
        }
        // The error is read only after a failure, since a successful call may leave an older one
        // standing.
        const uint32_t code = ret == 0 ? 0 : OLIBCErrGet();
        if (OLIBCMResultSetCoreError(*pState->ppResult, static_cast<uint32_t>(i), code) != 0) {
            syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetCoreError fail", ORVA_SRC, __LINE__);
            // This user may be in the database although its result could not be recorded. Counting
            // it as stored makes the cleanup below remove the live database.
            fStored = fStored || ret == 0;
            fEndedEarly = true;
            break;
        }
        if (ret == 0) {
            pState->rgfSelected[i] = 1;
            fStored = true;
        }
    }
    if (fEndedEarly) {
        // Nothing stored may go live without the account files.
        if (fStored) {
            ORVAUserDBLiveRemove();
            AllNotDone(pState);
        }
        return -1;
    }
    // Done before the account files are written, because the table must hold real renames only by
    // the time the lists are rewritten.
    for (int i = 0; i < pState->n; i++) {
        const char *szOld = pState->rgszOld[i];
        if (!pState->rgfSelected[i] || szOld == nullptr) {
            continue;
        }
        const char *szNew = pState->rgpUsers[i]->szName;
        if (strcmp(szOld, szNew) != 0) {
            UserRenamePreference(szOld, szNew);
        } else {
            char szOldUpper[USER_NAME_UPPER_SIZE];
            if (OLIBCUnicodeUTF8StrUpper(szOld, szOldUpper, sizeof(szOldUpper)) > 0) {
                // A user whose name did not change must not trigger a rewrite of the lists. If bob
                // only got a new password, any BOB key goes, and with no keys left the share and
                // group steps are skipped.
                OLIBCSzHashRemoveKey(pState->pshRenames, szOldUpper);
            }
        }
    }
    // Every entry failed, so there is nothing to write; the codes in the result tell why.
    if (!fStored) {
        return -1;
    }
    if (ORVAUserDBDump(pDb) != 0) {
        ORVA_LOG("ORVAUserDBDump failed. orvaerr=0x%04X", OLIBCErrGet());
        // Closing and removing the database may replace the current error, so the cause of the
        // failed write is saved first and put back at the end.
        const uint32_t err = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        const int line = OLIBCErrGetLine();
        ORVAUserDBClose(pDb);
        *ppDb = nullptr;
        ORVAUserDBLiveRemove();
        AllNotDone(pState);
        OLIBCErrSetEx(err, szFile, line);
        return -1;
    }
    // The pointer is cleared after the close, or ORVAUserSet would close the database a second
    // time.
    ORVAUserDBClose(pDb);
    *ppDb = nullptr;
    // The account files are written by now, so a failure in either list is logged and does not
    // change the result.
    if (pState->pshRenames->nUsed > 0) {
        if (ORVAUserModifySmbConf(pState->pshRenames) != 0) {
            ORVA_LOG("ORVAUserModifySmbConf failed. orvaerr=0x%04X", OLIBCErrGet());
        }
        if (ORVAUserModifyGroup(pState->pshRenames) != 0) {
            ORVA_LOG("ORVAUserModifyGroup failed. orvaerr=0x%04X", OLIBCErrGet());
        }
    }
    // Passwords and privileges follow for stored users only, with the old name passed along so
    // that a rename can be told from a new user.
    for (int i = 0; i < pState->n; i++) {
        if (!pState->rgfSelected[i]) {
            continue;
        }
        const ORVAUSER *pUser = pState->rgpUsers[i];
        UserSetNetBackupAuth(pState->rgszOld[i], pUser->szName, pUser->szPassword);
        UserSetVPNPrivilege(pUser->szName, pState->rgszOld[i]);
    }
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "userHomeEnable", "yes", 0) == 1) {
        UserSetHomeFolder(USER_HOME_ROOT, pState->rgfSelected, pState->rgszOld, pState->rgpUsers, pState->n);
    }
    // Unlike the list rewrites, a failure here is recorded as a plugin error and so turns the
    // result into -1.
    if (UserSetFTPChroot(pState->rgfSelected, pState->rgszOld, pState->rgpUsers, pState->n) != 0 &&
        OLIBCMResultSetPluginError(*pState->ppResult) != 0) {
        syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetPluginError fail", ORVA_SRC, __LINE__);
    }
    // Both checks must report 1 for a 0. A -1 therefore does not mean that nothing was stored; the
    // result object holds the details.
    return OLIBCMResultCoreSuccess(*pState->ppResult) == 1 && OLIBCMResultPluginSuccess(*pState->ppResult) == 1 ? 0
                                                                                                                : -1;
}

}  // namespace

// Returns 0 or -1. *ppResult must be allocated by the caller and may be replaced, so the caller
// must use the pointer found there afterwards. With n equal to 0 the call succeeds without
// touching the result or the plugins.
extern "C" int ORVAUserSet(const char **rgszOldNames, ORVAUSER **rgpUsers, int n, OLIBMRESULT **ppResult)
{
    int result = -1;
    UserSetState state;
    state.rgszOld = rgszOldNames;
    state.rgpUsers = rgpUsers;
    state.n = n;
    state.ppResult = ppResult;
    ORVAUSERDB *pDb = nullptr;

    if (rgszOldNames == nullptr || rgpUsers == nullptr || n < 0 || ppResult == nullptr || *ppResult == nullptr ||
        !RecordsUsable(rgpUsers, n)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        goto Step15;
    }
    if (n == 0) {
        result = 0;
        goto Step15;
    }
    *ppResult = OLIBCMResultInit(*ppResult, static_cast<uint32_t>(n), ORVA_ERR_NOT_DONE);
    if (*ppResult == nullptr) {
        goto Step15;
    }
    state.pshRenames = OLIBCSzHashAlloc(1024);
    state.rgfSelected = static_cast<char *>(calloc(static_cast<size_t>(n), 1));
    // Zeroed, so that a jump to Step14 before the plugin init finds fInit at 0 and the POST action
    // is refused.
    state.pPlugin = static_cast<USER_PLUGIN_DATA *>(calloc(1, sizeof(USER_PLUGIN_DATA)));
    if (state.pshRenames == nullptr || state.rgfSelected == nullptr || state.pPlugin == nullptr) {
        free(state.pPlugin);
        state.pPlugin = nullptr;
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        goto Step15;
    }
    state.rgCoreErrors = OLIBCMResultCoreErrorsGet(*ppResult);
    if (state.rgCoreErrors == nullptr) {
        ORVA_LOG("OLIBCMResultCoreErrorsGet fail");
        goto Step14;
    }
    if (UserPluginInit(state.pPlugin, rgszOldNames, rgpUsers, n, state.rgCoreErrors) != 0) {
        goto Step14;
    }
    // A failing PRE action is logged only and does not hold up the set.
    if (UserPluginAction(ORVA_PLUGIN_ACTION_PRE, state.pPlugin) != 0) {
        ORVA_LOG("Fail to execute user plugin (PRE)");
    }
    // Refuses a set that fails the administrator check before homes are unmounted or locks taken.
    if (UserCheckValidAdmin(rgszOldNames, rgpUsers, n) != 1) {
        goto Step14;
    }
    for (int i = 0; i < n; i++) {
        UserUnmountRemoteHome(rgszOldNames[i], rgpUsers[i]);
    }
    if (OLIBCFileLock(USER_SET_LOCKS | ORVA_LOCK_EX | ORVA_LOCK_NB, USER_SET_LOCK_TIMEOUT) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        goto Step14;
    }
    result = UserSetLocked(&state, &pDb);
    // Still open only when UserSetLocked returned before or without reaching its own close.
    if (pDb != nullptr) {
        ORVAUserDBClose(pDb);
    }
    // The end mark comes before the unlock, so that no other set can take the locks in between.
    if (state.fMarked) {
        ORVAUserDBSetEnd();
    }
    // Only the locks this call took: they count per process, and a caller's
    // own must stay held.
    if (OLIBCFileUnlock(USER_SET_LOCKS) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        // The set counts as failed even when the users are stored, and the POST action is told so.
        result = -1;
    }
Step14:
    // The plugins get the final result, and the error of the set is saved around them because
    // their calls may overwrite it.
    if (state.pPlugin != nullptr) {
        const uint32_t err = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        const int line = OLIBCErrGetLine();
        state.pPlugin->result = result;
        if (UserPluginAction(ORVA_PLUGIN_ACTION_POST, state.pPlugin) != 0) {
            ORVA_LOG("Fail to execute user plugin (POST)");
        }
        UserPluginExit(state.pPlugin);
        free(state.pPlugin);
        state.pPlugin = nullptr;
        OLIBCErrSetEx(err, szFile, line);
    }
Step15:
    {
        // Reached on every path, bad arguments and an empty batch included, so the signal and the
        // reload are always sent. The error is kept for the caller here too.
        const uint32_t err = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        const int line = OLIBCErrGetLine();
        OLIBCSzHashFree(state.pshRenames);
        free(state.rgfSelected);
        ORVAEnvDaemonSignal(USER_SET_ENV_SIGNAL);
        UserVPNRadiusReload();
        OLIBCErrSetEx(err, szFile, line);
    }
    return result;
}
