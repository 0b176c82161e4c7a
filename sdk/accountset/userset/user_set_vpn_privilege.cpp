/*
 * Keeps the VPN privilege file in step with user names: a new user may get a "0" entry, and a
 * renamed user's value moves to the new key. Without the privilege file, or when the configuration
 * can't be read, nothing happens.
 */
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "userset_internal.h"

void UserSetVPNPrivilege(const char *szNewName, const char *szOldName)
{
    if (szNewName == nullptr || access(USER_VPN_PRIVILEGE, F_OK) != 0) {
        return;
    }
    char szEnable[16] = "";
    if (OLIBCFileGetKeyValue(USER_VPN_CONF, "privilege_enable", szEnable, sizeof(szEnable), OLIB_FILE_KEY_FIRST) <
        0) {
        return;
    }
    // No old name means a new user, who gets an entry only when privilege_enable is exactly "no".
    if (szOldName == nullptr) {
        if (strcmp(szEnable, "no") == 0 &&
            OLIBCFileSetKeyValue(USER_VPN_PRIVILEGE, szNewName, "0", OLIB_FILE_LINE_FORMAT) < 0) {
            ORVA_LOG("OLIBCFileSetKeyValue(%s) failed. orvaerr=0x%04X", szNewName, OLIBCErrGet());
        }
        return;
    }
    // The comparison is exact, so a change of case alone also moves the entry.
    if (strcmp(szOldName, szNewName) == 0) {
        return;
    }
    char szValue[16];
    if (OLIBCFileGetKeyValue(USER_VPN_PRIVILEGE, szOldName, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0 ||
        szValue[0] == '\0') {
        return;
    }
    // Stopping when the removal fails keeps the value from standing under both names.
    if (OLIBCFileRemoveKey(USER_VPN_PRIVILEGE, szOldName) < 0) {
        ORVA_LOG("OLIBCFileRemoveKey(%s) failed. orvaerr=0x%04X", szOldName, OLIBCErrGet());
        return;
    }
    if (OLIBCFileSetKeyValue(USER_VPN_PRIVILEGE, szNewName, szValue, OLIB_FILE_LINE_FORMAT) < 0) {
        ORVA_LOG("OLIBCFileSetKeyValue(%s) failed. orvaerr=0x%04X", szNewName, OLIBCErrGet());
    }
}
