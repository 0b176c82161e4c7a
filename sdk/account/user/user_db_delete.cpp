/*
 * Removes one local user from the six database files. The passwd line is read first, because it
 * holds the uid needed both to refuse system accounts and to find the uid record.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

int DeleteEntries(ORVAUSERDB *pDb, const char *szKey, uint32_t uid)
{
    const size_t cbKey = strlen(szKey) + 1;
    char szUidKey[USER_UID_KEY_SIZE + 8];
    // Uid 1026 gives the key "0000000000001026"; the value to match is the upper-cased name with
    // its NUL.
    snprintf(szUidKey, sizeof(szUidKey), "%016u", uid);
    // Only this user's record of the uid: other users sharing it keep theirs.
    if (OLIBCBdbDeleteOne(pDb->pPWDUID, szUidKey, strlen(szUidKey) + 1, szKey, cbKey) != 0 &&
        OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        return -1;
    }
    OLIBBDB *rgDb[] = {pDb->pPWDName, pDb->pPWDSMB, pDb->pPWDOrvaser, pDb->pPWDShadow, pDb->pAppPrivilege};
    for (OLIBBDB *p : rgDb) {
        // A user need not have a line in every file, so a missing one is no failure.
        if (OLIBCBdbDelete(p, szKey, cbKey) != 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

extern "C" int ORVAUserDBDelete(ORVAUSERDB *pDb, const char *szUpperName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != szUpperName, -1);
    if (UserINameKind(szUpperName) != ORVA_ACCOUNT_KIND_LOCAL) {
        return -1;
    }
    void *pValue = nullptr;
    size_t cbValue = 0;
    if (OLIBCBdbGet(pDb->pPWDName, szUpperName, strlen(szUpperName) + 1, &pValue, &cbValue) != 0) {
        OLIBCBdbFree(pValue);
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        return -1;
    }
    char *szLine = UserIValueText(pValue, cbValue);
    OLIBCBdbFree(pValue);
    if (szLine == nullptr) {
        return -1;
    }
    UserIPasswdLine pw;
    const int ret = UserDBPasswdUnpack(szLine, &pw);
    // From here on pw is read for its uid alone, a number that does not depend on the freed line.
    free(szLine);
    if (ret != 0) {
        return -1;
    }
    const uint32_t uidMax = ORVAUserIsGuestSupport() ? USER_UID_GUEST : USER_UID_SYSTEM_MAX;
    // USER_UID_EXEMPT is let through whichever limit applies.
    if (pw.uid <= uidMax && pw.uid != USER_UID_EXEMPT) {
        ORVA_ERR_SET(ORVA_ERR_SYSTEM_USER);
        return -1;
    }
    return DeleteEntries(pDb, szUpperName, pw.uid);
}
