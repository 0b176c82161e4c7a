/*
 * Deletes a user's stored list from the privilege file, once the user is found in the cache.
 */
#include "orva/errcheck.h"
#include "user_files_internal.h"

int UserPrivilegeRemove(ORVAUSERDB *pDb, const char *szName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->pAppPrivilege, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szName, -1);
    if (UserIPrivilegeIsExempt(szName)) {
        return 0;
    }
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = UserIKeyOfName(szName, szKey);
    if (cbKey < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    // cbKey counts the NUL; this check is given the length without it, the delete below the whole
    // key.
    if (ORVAUserDBCheckExists(pDb, szKey, cbKey - 1, nullptr, 0) != 1) {
        ORVA_LOG("User %s is not exist.", szName);
        return -1;
    }
    // A user without a stored list is already in the wanted state. Later reads give the defaults.
    if (OLIBCBdbDelete(pDb->pAppPrivilege, szKey, static_cast<size_t>(cbKey)) != 0 &&
        OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        ORVA_LOG("OLIBCBdbDelete failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
