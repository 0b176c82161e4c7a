/*
 * Turns the state of a user set into named plugin arguments. The batch gets a count and a result,
 * and each user gets a group of arguments numbered from 1. It runs before every action, so values
 * that change during the set, such as uids, error codes and expire states, are sent afresh.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "userset_internal.h"

// Names of arguments and numbers are formed in 32-byte buffers; the names
// themselves go to the plugins as they are, never cut.
int UserPluginArgsSet(USER_PLUGIN_DATA *pData)
{
    ORVA_CHECK_ARG(((void *)0) != pData && ((void *)0) != pData->rgszOldNames && ((void *)0) != pData->rgpUsers &&
                       ((void *)0) != pData->rgCoreErrors && ((void *)0) != pData->rgszExpireStates && 0 < pData->n,
                   -1);
    PLUGIN_COMMON_DATA *pHandle = &pData->pluginData;
    if (ORVAPluginSetIntArg(pHandle, "NITEMS", pData->n) != 0) {
        return -1;
    }
    for (int i = 0; i < pData->n; i++) {
        const ORVAUSER *pUser = pData->rgpUsers[i];
        if (pUser == nullptr || pUser->szName == nullptr || pUser->szName[0] == '\0') {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        // The user at index 0 is sent as USER_NAME_1, UID_1 and so on.
        const int k = i + 1;
        char szArg[32];
        char szValue[32];
        snprintf(szArg, sizeof(szArg), "USER_NAME_%d", k);
        if (ORVAPluginSetArg(pHandle, szArg, pUser->szName) != 0) {
            return -1;
        }
        snprintf(szArg, sizeof(szArg), "UID_%d", k);
        snprintf(szValue, sizeof(szValue), "%u", pUser->uid);
        if (ORVAPluginSetArg(pHandle, szArg, szValue) != 0) {
            return -1;
        }
        // A null old name marks a new user, so plugins get no ORIGIN_USER_NAME for it.
        if (pData->rgszOldNames[i] != nullptr) {
            snprintf(szArg, sizeof(szArg), "ORIGIN_USER_NAME_%d", k);
            if (ORVAPluginSetArg(pHandle, szArg, pData->rgszOldNames[i]) != 0) {
                return -1;
            }
        }
        snprintf(szArg, sizeof(szArg), "USER_OP_RESULT_%d", k);
        snprintf(szValue, sizeof(szValue), "0x%04X", pData->rgCoreErrors[i]);
        if (ORVAPluginSetArg(pHandle, szArg, szValue) != 0) {
            return -1;
        }
        // The states start out null and are filled in while users are stored; until then the
        // argument is left out.
        if (pData->rgszExpireStates[i] != nullptr) {
            snprintf(szArg, sizeof(szArg), "EXPIRE_STATE_%d", k);
            if (ORVAPluginSetArg(pHandle, szArg, pData->rgszExpireStates[i]) != 0) {
                return -1;
            }
        }
        snprintf(szArg, sizeof(szArg), "USER_EXPIRE_%d", k);
        snprintf(szValue, sizeof(szValue), "%ld", static_cast<long>(pUser->expireDay));
        if (ORVAPluginSetArg(pHandle, szArg, szValue) != 0) {
            return -1;
        }
    }
    // RESULT is 0 before the set has run, since the data starts zeroed, and holds the set's
    // outcome afterwards.
    return ORVAPluginSetIntArg(pHandle, "RESULT", pData->result);
}
