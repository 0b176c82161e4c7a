/*
 * Drives an ADS join from the caller's ORVAWINJOININFO, which also carries the results from step
 * to step. The realm is settled first, because the LDAP lookup and the fallback for the workgroup
 * name depend on it. A Kerberos login follows, and only after it succeeds are the join and the
 * smb.conf change attempted.
 */
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "orva/domain.h"
#include "orva/errcheck.h"

namespace {

void Copy(char *szDst, size_t cbDst, const char *szSrc)
{
    snprintf(szDst, cbDst, "%s", szSrc);
}

}  // namespace

extern "C" int WINIAdsJoin(ORVAWINJOININFO *pInfo)
{
    ORVA_LOG("Use ads join");
    if (pInfo == nullptr || pInfo->szName == nullptr || pInfo->szAccount == nullptr || pInfo->szPassword == nullptr) {
        ORVA_LOG("ads join:invalid parameter");
        return -1;
    }
    // A realm already given wins, then the one WINIGetRealm finds; szName serves as the realm only
    // if it has a dot, so "corp.example" passes and "CORP" ends the join.
    if (pInfo->szRealm[0] != '\0') {
        ORVA_LOG("ads join: use FQDN=%s", pInfo->szRealm);
    } else if (WINIGetRealm(pInfo) == 0 && pInfo->szRealm[0] != '\0') {
        ORVA_LOG("ads join: get FQDN=%s", pInfo->szRealm);
    } else if (strchr(pInfo->szName, '.') != nullptr) {
        Copy(pInfo->szRealm, sizeof(pInfo->szRealm), pInfo->szName);
        ORVA_LOG("ads join: use FQDN=%s", pInfo->szRealm);
    } else {
        syslog(LOG_ERR, "%s(%d) ads get FQDN name fail", __func__, __LINE__);
        return -1;
    }

    // Cleared so that a list from an earlier attempt is not used when the lookup fails. That
    // failure does not end the join.
    pInfo->szKdcList[0] = '\0';
    if (ORVAWinISearchLDAP(pInfo->szRealm) == 1 &&
        ORVAWinIGetKDCIP(pInfo->szKdcList, sizeof(pInfo->szKdcList)) == 1) {
        ORVA_LOG("ads join: get dc ip=%s", pInfo->szKdcList);
    } else {
        ORVA_LOG("ads join: dc ip failed");
    }

    const bool fServers = pInfo->szPasswordServer[0] != '\0';
    const bool fDiscover = !fServers || strchr(pInfo->szPasswordServer, '*') != nullptr;
    if (pInfo->szWorkgroup[0] != '\0') {
        ORVA_LOG("ads join: use domain netbios name=%s", pInfo->szWorkgroup);
    } else {
        if (fServers && WINIWorkgroup(pInfo->szWorkgroup, sizeof(pInfo->szWorkgroup), pInfo->szPasswordServer) == 0) {
            ORVA_LOG("ads join: get domain netbios name=%s", pInfo->szWorkgroup);
        }
        if (pInfo->szWorkgroup[0] == '\0' && fDiscover) {
            // The KDC list is asked before the realm name, which is the last source tried.
            if ((pInfo->szKdcList[0] != '\0' &&
                 WINIWorkgroup(pInfo->szWorkgroup, sizeof(pInfo->szWorkgroup), pInfo->szKdcList) == 0) ||
                WINIWorkgroup(pInfo->szWorkgroup, sizeof(pInfo->szWorkgroup), pInfo->szRealm) == 0) {
                ORVA_LOG("ads join: get domain netbios name=%s", pInfo->szWorkgroup);
            } else {
                ORVA_LOG("ads join: query netbios name failed");
                return -1;
            }
        }
    }

    if (WINIDoKrb5Login(pInfo, 1) != 0) {
        if (fServers && strchr(pInfo->szPasswordServer, '*') != nullptr) {
            if (WINIDoKrb5Login(pInfo, 0) != 0) {
                ORVA_LOG("krb5 login without ip failed");
                return -1;
            }
        } else {
            ORVA_LOG("krb5 login with ip failed");
            return -1;
        }
    }
    // The first attempt runs without LDAP signing; if its join or its configuration step fails,
    // both are repeated with signing.
    if (WINIAdsJoinSetConf(pInfo, 0) != 0 && WINIAdsJoinSetConf(pInfo, 1) != 0) {
        return -1;
    }
    return 0;
}
