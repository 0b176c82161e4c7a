/*
 * Stores a local group, either as a new one or in place of the group under an old name. The name,
 * members and key are checked before the old records are deleted, so a group refused there leaves
 * the database as it was. The old description is carried over, then the name record is written,
 * and last the gid record. A system group, which ORVAGroupDBDelete refuses, can still be updated
 * under its own name.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" int ORVAGroupDBSet(ORVAGROUPDB *pDb, const char *szOldUpperName, uint32_t cbOldUpperName, ORVAGROUP *pGroup)
{
    ORVA_CHECK_ARG(((void *)0) != pDb && ((void *)0) != pGroup, -1);
    ORVA_CHECK_ARG(((void *)0) != pDb->pGRPName && ((void *)0) != pDb->pGRPGID && ((void *)0) != pDb->pGRPDesc, -1);
    if (ORVAGroupIsValidName(pGroup->szName) != 1) {
        ORVA_ERR_SET(ORVA_ERR_GROUP_BAD_NAME);
        return -1;
    }
    // A member that cannot stand in a "/etc/group" line would be dropped by
    // the cleaning as unknown: refused, so the caller does not take a lost
    // member for a stored one.
    for (char **pp = pGroup->rgszMembers; pp != nullptr && *pp != nullptr; pp++) {
        // Comma and colon separate members and fields, and CR and LF end a line, so a name holding
        // one of them would be read back as something else.
        if (strpbrk(*pp, ",:\r\n") != nullptr) {
            ORVA_LOG("Bad member name. group name=[%s]", pGroup->szName);
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
    }
    if (UserINameKind(pGroup->szName) != ORVA_ACCOUNT_KIND_LOCAL) {
        ORVA_LOG("Cannot set not-local group. group name=[%s]", pGroup->szName);
        return -1;
    }
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = GroupIKeyOfName(pGroup->szName, szKey, GROUP_KEY_WRITE_SIZE);
    if (cbKey < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s.", pGroup->szName);
        ORVA_ERR_SET(ORVA_ERR_GROUP_BAD_NAME);
        return -1;
    }
    // Set when the old group's records were left in place, its gid record among them.
    bool fKeepGid = false;
    if (szOldUpperName != nullptr) {
        // The old length leaves out the NUL while cbKey counts it, so one is added before the two
        // are compared below.
        const size_t cbOldKey = static_cast<size_t>(cbOldUpperName) + 1;
        void *pDesc = nullptr;
        size_t cbDesc = 0;
        orva::ScopeExit freeDesc([&] { OLIBCBdbFree(pDesc); });
        bool fDesc = true;
        // The description is read before the delete, which removes it along with the other
        // records. Having none is normal and leaves nothing to carry over.
        if (OLIBCBdbGet(pDb->pGRPDesc, szOldUpperName, cbOldKey, &pDesc, &cbDesc) != 0) {
            if (OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
                return -1;
            }
            fDesc = false;
        }
        if (ORVAGroupDBDelete(pDb, szOldUpperName, cbOldUpperName) != 0) {
            // A system group may only be changed under its own name.
            if (OLIBCErrGet() != ORVA_ERR_SYSTEM_GROUP || cbOldKey != static_cast<size_t>(cbKey) ||
                memcmp(szOldUpperName, szKey, cbOldKey - 1) != 0 || strcasecmp(szKey, "users") == 0) {
                // Any other error ends the call, and so does a system group whose old key differs
                // from the new one. "users" is refused even under its own name.
                return -1;
            }
            // The refused delete removed nothing, so the gid record still stands. Storing it again
            // would add a second one, as that file allows duplicates.
            fKeepGid = true;
        }
        if (fDesc) {
            char *szDesc = UserIValueText(pDesc, cbDesc);
            if (szDesc == nullptr) {
                return -1;
            }
            // The text from the first colon on is kept and the new name put before it: renaming
            // "staff" to "crew" turns "staff:Night shift" into "crew:Night shift". A record
            // without a colon becomes "crew:".
            const char *pColon = strchr(szDesc, ':');
            const std::string desc = std::string(pGroup->szName) + (pColon != nullptr ? pColon : ":");
            free(szDesc);
            if (OLIBCBdbSet(pDb->pGRPDesc, szKey, static_cast<size_t>(cbKey), desc.c_str(), desc.size() + 1) != 0) {
                return -1;
            }
        }
    }
    struct group entry;
    if (ORVAGroupToUnixGroup(pGroup, &entry) != 0) {
        ORVA_LOG("ORVAGroupToUnixGroup failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    char *szPacked = nullptr;
    uint32_t cbPacked = 0;
    orva::ScopeExit freePacked([&] { free(szPacked); });
    const int cbText = ORVAGroupDBPackFromUnix(&entry, &szPacked, &cbPacked);
    if (cbText < 0) {
        ORVA_LOG("ORVAGroupDBPackFromUnix failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // cbText already counts the NUL, so the value is stored with it, as GroupDBGroupBuild does.
    if (OLIBCBdbSet(pDb->pGRPName, szKey, static_cast<size_t>(cbKey), szPacked, static_cast<size_t>(cbText)) != 0) {
        ORVA_LOG("OLIBCBdbSet pGRPName failed, str=%s. orvaerr=0x%04X", szKey, OLIBCErrGet());
        return -1;
    }
    if (!fKeepGid) {
        char szGidKey[GROUP_GID_KEY_SIZE];
        GroupIGidKey(pGroup->gid, szGidKey);
        // The gid record's value is the name's key, NUL included. ORVAGroupDBDelete matches gid
        // and name together, which lets it remove one group among several with the same gid.
        if (OLIBCBdbSet(pDb->pGRPGID, szGidKey, sizeof(szGidKey), szKey, static_cast<size_t>(cbKey)) != 0) {
            ORVA_LOG("OLIBCBdbSet pGRPGID failed. orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    return 0;
}
