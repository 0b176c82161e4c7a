/*
 * Deletes a local group from the gid, name and description databases. The name record is read and
 * unpacked first, because it holds the gid needed to find the gid record and to refuse system
 * groups. Nothing is removed until these checks have passed.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" int ORVAGroupDBDelete(ORVAGROUPDB *pDb, const char *szUpperName, uint32_t cbUpperName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != szUpperName, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPName && ((void *)0) != pDb->pGRPGID, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPDesc, -1);
    if (UserINameKind(szUpperName) != ORVA_ACCOUNT_KIND_LOCAL) {
        return -1;
    }
    // The length passed in leaves out the NUL, but stored keys include it: for "STAFF" it is 5 and
    // the key is 6 bytes.
    const size_t cbKey = static_cast<size_t>(cbUpperName) + 1;
    void *pValue = nullptr;
    size_t cbValue = 0;
    ORVAGROUP *pGroup = nullptr;
    orva::ScopeExit done([&] {
        OLIBCBdbFree(pValue);
        ORVAGroupFree(pGroup);
    });
    if (OLIBCBdbGet(pDb->pGRPName, szUpperName, cbKey, &pValue, &cbValue) != 0) {
        ORVA_ERR_SET(ORVA_ERR_GROUP_NOT_EXIST);
        return -1;
    }
    char *szPacked = UserIValueText(pValue, cbValue);
    if (szPacked == nullptr) {
        return -1;
    }
    const int unpacked = ORVAGroupDBUnpack(szPacked, &pGroup);
    free(szPacked);
    if (unpacked != 0) {
        ORVA_LOG("ORVAGroupDBUnpack failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // Gids up to GROUP_GID_SYSTEM_MAX are refused, save the one exempt gid. ORVAGroupDBSet relies
    // on this error code to recognise a system group.
    if (pGroup->gid <= GROUP_GID_SYSTEM_MAX && pGroup->gid != GROUP_GID_EXEMPT) {
        ORVA_ERR_SET(ORVA_ERR_SYSTEM_GROUP);
        return -1;
    }
    // Only this group's gid record: other groups of the gid keep theirs.
    char szGidKey[GROUP_GID_KEY_SIZE];
    GroupIGidKey(pGroup->gid, szGidKey);
    if (OLIBCBdbDeleteOne(pDb->pGRPGID, szGidKey, sizeof(szGidKey), szUpperName, cbKey) != 0 &&
        OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        return -1;
    }
    // The name record goes after the gid record: if this step fails, the delete can be repeated,
    // since the name is still found and a missing gid record is accepted.
    if (OLIBCBdbDelete(pDb->pGRPName, szUpperName, cbKey) != 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        return -1;
    }
    if (OLIBCBdbDelete(pDb->pGRPDesc, szUpperName, cbKey) != 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        return -1;
    }
    return 0;
}
