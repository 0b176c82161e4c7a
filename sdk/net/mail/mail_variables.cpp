/*
 * Supplies the values that templates can refer to and puts them into the text. SetVariables
 * collects company, host, address lists, date and time and stores them in the hash; ReplaceKeys
 * then walks the hash and rewrites the file once per key. Callers add their own keys to the same
 * hash, and these are replaced in the same pass.
 */
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "mail_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/network.h"
#include "orva/timezone.h"

namespace orva::mail {

namespace {

// Bounds both the array and the loop over it, so addresses of further interfaces do not appear in
// the texts.
constexpr int kIfMax = 8;
// AddressLists passes this size to Append without being told the buffer length, so both lists
// given to it must be this big.
constexpr size_t kListSize = 256;

// Removes a trailing ", ".
void DropLastSeparator(char *szList)
{
    size_t cb = strlen(szList);
    // "a, b, " becomes "a, b"; a text without the separator at its end stays as it is.
    if (cb >= 2 && strcmp(szList + cb - 2, ", ") == 0) {
        szList[cb - 2] = '\0';
    }
}

// The address list and the URL list of the current interface addresses.
int AddressLists(char *szIpList, char *szUrlList, bool fSms)
{
    ORVANETINFO *rgInfo = static_cast<ORVANETINFO *>(calloc(kIfMax, sizeof(ORVANETINFO)));
    if (rgInfo == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    orva::ScopeExit freeInfo([&] { free(rgInfo); });
    int nIf = OLIBNetGetInterfaceInfo(rgInfo, kIfMax, ORVA_NET_KIND_ADDRESSED);
    if (nIf < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get interface info.", ORVA_SRC, __LINE__);
        return -1;
    }
    // The SMS texts link the local web port, never an external address.
    char szPort[16] = "5000";
    if (!fSms) {
        WebPort(szPort, sizeof(szPort));
    }
    // nIf is checked against kIfMax too, so a count above the array size cannot lead past its end.
    for (int i = 0; i < nIf && i < kIfMax; ++i) {
        uint32_t uAddr = 0;
        uint32_t uMask = 0;
        // An interface without a usable IPv4 address is left out and the others still count.
        if (ORVANetIfAddrMaskGet(rgInfo[i].szName, &uAddr, &uMask) != 1 || uAddr == 0) {
            continue;
        }
        char szAddr[INET_ADDRSTRLEN];
        struct in_addr in = {uAddr};
        if (inet_ntop(AF_INET, &in, szAddr, sizeof(szAddr)) == nullptr) {
            continue;
        }
        char szItem[64];
        snprintf(szItem, sizeof(szItem), "%s, ", szAddr);
        Append(szIpList, kListSize, szItem);
        snprintf(szItem, sizeof(szItem), "http://%s:%s/, ", szAddr, szPort);
        Append(szUrlList, kListSize, szItem);
    }
    // Must come before the external URL is added, since that one brings its own leading ", ".
    DropLastSeparator(szIpList);
    DropLastSeparator(szUrlList);
    if (!fSms) {
        MailIExternalUrlAppend(szUrlList, static_cast<int>(kListSize));
    }
    return 0;
}

}  // namespace


int SetVariables(OLIBSZHASH **ppshHash, bool fSms)
{
    char szCompany[256];
    int ret = ConfRead(kDefaultsConf, "mailfrom", szCompany, sizeof(szCompany));
    // Only an unreadable setting brings the default; an empty one is stored as an empty name.
    if (ret < 0) {
        snprintf(szCompany, sizeof(szCompany), "%s", ORVA_MAIL_COMPANY_DEFAULT);
    }
    char szHost[256];
    HostName(szHost, sizeof(szHost));
    char szIpList[kListSize] = {0};
    char szUrlList[kListSize] = {0};
    // All values are collected before the first one is stored, so a failure up to here leaves the
    // hash unchanged.
    if (AddressLists(szIpList, szUrlList, fSms) != 0) {
        return -1;
    }
    ORVATIMEDATE td;
    if (ORVATimeDateGet(&td) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get date and time.", ORVA_SRC, __LINE__);
        return -1;
    }
    char szDate[48];
    char szTime[48];
    // Month 3 and day 7 give "/03/07" after the year.
    snprintf(szDate, sizeof(szDate), "%d/%02d/%02d", td.year, td.month, td.day);
    snprintf(szTime, sizeof(szTime), "%02d:%02d:%02d", td.hour, td.minute, td.second);
    const char *rgVars[][2] = {
        {"%COMPANY_NAME%", szCompany}, {"%HOSTNAME%", szHost}, {"%IP_ADDR%", szIpList},
        {"%HTTP_URL%", szUrlList},     {"%DATE%", szDate},     {"%TIME%", szTime},
    };
    for (const auto &var : rgVars) {
        if (OLIBCSzHashSetValue(ppshHash, var[0], var[1]) < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to set [%s].", ORVA_SRC, __LINE__, var[0]);
            return -1;
        }
    }
    return 0;
}

int ReplaceKeys(const char *szFile, const OLIBSZHASH *pshHash)
{
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    if (pslKeys == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to malloc for list.", ORVA_SRC, __LINE__);
        return -1;
    }
    orva::ScopeExit freeKeys([&] { OLIBCSzListFree(pslKeys); });
    if (OLIBCSzHashEnumKey(pshHash, &pslKeys) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to list the variables.", ORVA_SRC, __LINE__);
        return -1;
    }
    // Each key is replaced over the whole file before the next one, so a value that contains a
    // later key has that key replaced as well.
    for (int i = 0; i < pslKeys->nItem; ++i) {
        const char *szKey = pslKeys->item[i];
        const char *szValue = OLIBCSzHashGetValue(pshHash, szKey);
        // An empty key has no text to look for; a key without a value stays in the file as
        // written.
        if (szKey[0] == '\0' || szValue == nullptr) {
            continue;
        }
        if (OLIBCFileReplaceSubStr(szFile, szKey, szValue) < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to replace [%s].", ORVA_SRC, __LINE__, szKey);
            // Keys handled before the failure stay replaced, so the file may be half converted and
            // should not be used.
            return -1;
        }
    }
    return 0;
}

}  // namespace orva::mail
