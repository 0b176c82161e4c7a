/*
 * Posts the configured model, build number and token to register.php and records the outcome in a
 * configuration flag. The flag goes to "no" before the request is built and to "yes" only after a
 * reply holding the success text, so a missing value, a failed post or an unexpected reply leaves
 * it at "no".
 */
#include <string.h>

#include "orva/base.h"
#include "orva/errcheck.h"
#include "pushservice_internal.h"

using namespace orva::push;

extern "C" int ORVAPushserviceUpdateVkrInfo(char *szResponse, int cbResponse)
{
    if (szResponse == nullptr || cbResponse < 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    OLIBSZHASH *pshRequest = OLIBCSzHashAlloc(512);
    if (pshRequest == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeRequest([&] { OLIBCSzHashFree(pshRequest); });
    if (!ConfSet("pushservice_vkr_info_updated", "no")) {
        ORVA_LOG("OLIBCFileSetKeyValue failed.");
        return -1;
    }
    if (OLIBCSzHashSetValue(&pshRequest, "action", "vkr_info") < 0) {
        ORVA_LOG("Cant set action");
        return -1;
    }
    char szValue[32];
    // A failed read short-circuits the hash update, so whatever szValue holds at that point is not
    // put into the request.
    if (ConfGet(kConf, "unique", szValue, sizeof(szValue)) != 1 ||
        OLIBCSzHashSetValue(&pshRequest, "model", szValue) < 0) {
        ORVA_LOG("Cant get model name");
        return -1;
    }
    if (ConfGet(kVersion, "buildnumber", szValue, 16) != 1 ||
        OLIBCSzHashSetValue(&pshRequest, "vkr_version", szValue) < 0) {
        ORVA_LOG("Cant get build version");
        return -1;
    }
    if (TokenSet(&pshRequest, "vkr_sn") != 0) {
        syslog(LOG_ERR, "Failed to get vkr token.");
        return -1;
    }
    if (ORVASendQvnRequest("register.php", &pshRequest, szResponse, cbResponse) != 0) {
        ORVA_LOG("ORVASendQvnRequest failed.");
        return -1;
    }
    // The post returning 0 tells only of the HTTP exchange; the server's verdict is in the reply
    // text.
    if (strstr(szResponse, kSuccess) == nullptr) {
        ORVA_LOG("Failed to update vkr info to QVN server, response: %s", szResponse);
        return -1;
    }
    if (!ConfSet("pushservice_vkr_info_updated", "yes")) {
        ORVA_LOG("OLIBCFileSetKeyValue failed.");
        return -1;
    }
    return 0;
}
