/*
 * Prepares the plugin data for one user set and opens the plugin handle. Only the expire state
 * array is allocated here; the other arrays are borrowed and must outlive the data. UserPluginExit
 * has to follow even after a failure.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "userset_internal.h"

int UserPluginInit(USER_PLUGIN_DATA *pData, const char **rgszOldNames, ORVAUSER **rgpUsers, int n,
                   uint32_t *rgCoreErrors)
{
    ORVA_CHECK_ARG(((void *)0) != pData && ((void *)0) != rgszOldNames && ((void *)0) != rgpUsers &&
                       ((void *)0) != rgCoreErrors && 0 < n,
                   -1);
    // Records are checked before anything is written to pData, so a bad one leaves the caller's
    // data untouched.
    for (int i = 0; i < n; i++) {
        if (rgpUsers[i] == nullptr || rgpUsers[i]->szName == nullptr || rgpUsers[i]->szName[0] == '\0') {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
    }
    memset(pData, 0, sizeof(*pData));
    pData->n = n;
    pData->rgCoreErrors = rgCoreErrors;
    pData->rgszOldNames = rgszOldNames;
    pData->rgpUsers = rgpUsers;
    // Zeroed, because a null state means that nothing is known yet for that user.
    pData->rgszExpireStates = static_cast<const char **>(calloc(static_cast<size_t>(n), sizeof(const char *)));
    if (pData->rgszExpireStates == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (ORVAPluginInit(USER_PLUGIN_MODULE, USER_PLUGIN_EVENT, &pData->pluginData) != 0) {
        ORVA_LOG("Fail to do plugin init[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        // The handle stays uninitialised; the expire states go with the exit.
        ORVAPluginExit(&pData->pluginData);
        return -1;
    }
    return 0;
}
