/*
 * Registers or cancels a Skype or MSN account for an event category at the push server. A
 * configuration flag is set to "no" before the request and to "yes" only once the reply contains
 * the success text, so a failure in between leaves it at "no". The parameters travel in a hash
 * that ORVASendQvnRequest encodes and posts.
 */
#include <stdio.h>
#include <string.h>

#include "orva/base.h"
#include "orva/errcheck.h"
#include "pushservice_internal.h"

namespace orva::push {

// A null szAccount means cancel: with fSkype the action is "cancel_skype_account" and neither
// bot_name nor account is sent; otherwise it is "update_skype_account" with both.
int UpdateImAccount(bool fSkype, const char *szAccount, const char *szCategory, char *szResponse, int cbResponse)
{
    const char *szKind = fSkype ? "skype" : "msn";
    if (szCategory == nullptr || szResponse == nullptr || cbResponse < 1) {
        if (fSkype) {
            ORVA_LOG("ORVAPushserviceUpdateSkypeAccount failed: wrong parameter");
        } else {
            ORVA_LOG("ORVAPushserviceUpdateMsnAccount failed: wrong parameter");
        }
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    szResponse[0] = '\0';
    char szKey[64];
    snprintf(szKey, sizeof(szKey), "pushservice_%s_account_updated", szKind);
    OLIBSZHASH *pshRequest = OLIBCSzHashAlloc(512);
    if (pshRequest == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The setters take the address of pshRequest and may replace it, so the guard captures by
    // reference and frees the current hash.
    orva::ScopeExit freeRequest([&] { OLIBCSzHashFree(pshRequest); });
    if (!ConfSet(szKey, "no")) {
        ORVA_LOG("OLIBCFileSetKeyValue failed.");
        return -1;
    }
    char szAction[32];
    snprintf(szAction, sizeof(szAction), "%s_%s_account", szAccount != nullptr ? "update" : "cancel", szKind);
    if (OLIBCSzHashSetValue(&pshRequest, "action", szAction) < 0) {
        ORVA_LOG("Cant set action");
        return -1;
    }
    if (szAccount != nullptr && OLIBCSzHashSetValue(&pshRequest, "bot_name", "true") < 0) {
        ORVA_LOG("Cant set bot_name");
        return -1;
    }
    if (OLIBCSzHashSetValue(&pshRequest, "event_category", szCategory) < 0) {
        ORVA_LOG("Cant set event_category");
        return -1;
    }
    if (szAccount != nullptr && OLIBCSzHashSetValue(&pshRequest, "account", szAccount) < 0) {
        ORVA_LOG("Cant set account");
        return -1;
    }
    if (TokenSet(&pshRequest, nullptr) != 0) {
        syslog(LOG_ERR, "Failed to get vkr token.");
        return -1;
    }
    if (ORVASendQvnRequest("im.php", &pshRequest, szResponse, cbResponse) != 0) {
        ORVA_LOG("ORVASendQvnRequest failed.");
        return -1;
    }
    // An HTTP 200 alone is not enough: the reply text has to contain kSuccess before the flag may
    // turn to "yes".
    if (strstr(szResponse, kSuccess) == nullptr) {
        if (fSkype) {
            ORVA_LOG("Failed to update skype account to QVN server, response: %s", szResponse);
        } else {
            ORVA_LOG("Failed to update msn account to QVN server, response: %s", szResponse);
        }
        return -1;
    }
    if (!ConfSet(szKey, "yes")) {
        ORVA_LOG("OLIBCFileSetKeyValue failed.");
        return -1;
    }
    return 0;
}

}  // namespace orva::push
