/*
 * Builds the ready-to-use ORVASMS from two sections of the configuration. ORVASmsConfGet supplies
 * the user's settings, and its server value names the provider section that ORVASmsProviderGet
 * reads next. The needed values are copied out, and scope guards free both sources on return. The
 * caller releases the filled structure's texts with ORVASmsFree.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "sms_internal.h"

using namespace orva::sms;

namespace {

// Country code and number run together: "886" and "912345678" give "886912345678". The result is
// cut at 63 characters and is null when memory ran out.
char *Joined(const char *szCode, const char *szNum)
{
    char szPhone[kPhoneSize];
    snprintf(szPhone, sizeof(szPhone), "%s%s", szCode, szNum);
    return strdup(szPhone);
}

}  // namespace

extern "C" int ORVASmsGet(ORVASMS *pSms)
{
    if (pSms == nullptr) {
        ORVA_LOG("Bad parameter.");
        return -1;
    }
    ORVASMSCONF *pConf = ORVASmsConfGet();
    if (pConf == nullptr) {
        ORVA_LOG("ORVASmsConfGet() failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    orva::ScopeExit freeConf([&] { ORVASmsConfFree(pConf); });
    ORVASMSPROVIDER *pProvider = ORVASmsProviderGet(pConf->szServer);
    if (pProvider == nullptr) {
        ORVA_LOG("ORVASmsProviderGet() failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    orva::ScopeExit freeProvider([&] { ORVASmsProviderFree(pProvider); });
    // Cleared only after both loads worked, so an earlier failure leaves pSms untouched. Old texts
    // in it are overwritten, not freed. szTemplateDir is not set below and stays null.
    memset(pSms, 0, sizeof(*pSms));
    // The sources are never null here, as both loaders fail when one of their keys is missing.
    pSms->szProvider = strdup(pConf->szServer);
    pSms->szUser = strdup(pConf->szUser);
    pSms->szPassword = strdup(pConf->szPassword);
    pSms->interval = pConf->interval;
    // An interval of 0 or less turns the rate limit off.
    pSms->fRateLimit = pConf->interval > 0 ? 1 : 0;
    pSms->fSSL = pProvider->fSSL;
    pSms->port = pProvider->port;
    pSms->szSepChar = strdup(pProvider->szSepChar);
    pSms->szUrlTemplate = strdup(pProvider->szTemplate);
    pSms->szPhone1 = Joined(pConf->szPhone1Code, pConf->szPhone1Num);
    pSms->szPhone2 = Joined(pConf->szPhone2Code, pConf->szPhone2Num);
    // One check after all the copies is enough, because ORVASmsFree copes with a mix of set and
    // null texts.
    if (pSms->szProvider == nullptr || pSms->szUser == nullptr || pSms->szPassword == nullptr ||
        pSms->szSepChar == nullptr || pSms->szUrlTemplate == nullptr || pSms->szPhone1 == nullptr ||
        pSms->szPhone2 == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVA_LOG("Out of memory!!");
        ORVASmsFree(pSms);
        return -1;
    }
    return 0;
}
