/*
 * Loads one SMS provider from the section of ORVA_SMS_CONF that bears its name. The section goes
 * into a hash, TakeKey copies the values out, and the port and SSL texts are turned into numbers.
 * A missing section or key gives null with nothing left allocated. The caller frees the result
 * with ORVASmsProviderFree.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "sms_internal.h"

using namespace orva::sms;

extern "C" ORVASMSPROVIDER *ORVASmsProviderGet(const char *szName)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr, nullptr);
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(512);
    ORVASMSPROVIDER *pProvider = static_cast<ORVASMSPROVIDER *>(calloc(1, sizeof(ORVASMSPROVIDER)));
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshHash); });
    if (pshHash == nullptr || pProvider == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVA_LOG("Out of memory!!");
        free(pProvider);
        return nullptr;
    }
    int n = OLIBCFileGetSection(ORVA_SMS_CONF, szName, &pshHash);
    if (n <= 0) {
        // Only 0, a missing section, needs a code set here; a negative result keeps the one
        // already recorded.
        if (n == 0) {
            ORVA_ERR_SET(ORVA_ERR_NO_SECTION);
        }
        ORVA_LOG("OLIBCFileGetSection() failed!! szFile=[%s], orvaerr=[0x%04X]", ORVA_SMS_CONF, OLIBCErrGet());
        ORVASmsProviderFree(pProvider);
        return nullptr;
    }
    // Both start at null so that they can be freed below wherever the chain of keys stopped.
    char *szPort = nullptr;
    char *szSSL = nullptr;
    bool fOk = (pProvider->szName = strdup(szName)) != nullptr;
    if (!fOk) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVA_LOG("Out of memory!!");
    }
    // The chain stops at the first failure, so the recorded error is that of the first missing
    // key.
    fOk = fOk && TakeKey(pshHash, "port", &szPort, ORVA_SRC, __LINE__) &&
          TakeKey(pshHash, "url", &pProvider->szUrl, ORVA_SRC, __LINE__) &&
          TakeKey(pshHash, "template", &pProvider->szTemplate, ORVA_SRC, __LINE__) &&
          TakeKey(pshHash, "sepchar", &pProvider->szSepChar, ORVA_SRC, __LINE__) &&
          TakeKey(pshHash, "needssl", &szSSL, ORVA_SRC, __LINE__);
    // Only a complete chain guarantees that both texts are set; Number and strcmp cannot take
    // null.
    if (fOk) {
        pProvider->port = Number(szPort);
        // Just the exact text "yes" turns SSL on.
        pProvider->fSSL = strcmp(szSSL, "yes") == 0 ? 1 : 0;
    }
    free(szPort);
    free(szSSL);
    if (!fOk) {
        ORVASmsProviderFree(pProvider);
        return nullptr;
    }
    return pProvider;
}
