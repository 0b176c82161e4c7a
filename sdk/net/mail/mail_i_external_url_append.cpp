/*
 * Adds the externally reachable address to a URL list, built from the settings file. A configured
 * host wins; without one the DDNS tool is asked, but just when DDNS updating is on. On failure the
 * list stays as it was.
 */
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

using namespace orva::mail;

void MailIExternalUrlAppend(char *szList, int cbList)
{
    if (szList == nullptr || cbList < 1) {
        return;
    }
    char szHost[1024];
    char szPort[16];
    // Only -1 gives up here; an empty value (0) goes on to the fallbacks below, DDNS for the host
    // and WebPort for the port.
    if (ConfRead(kConf, "external_host_ip", szHost, sizeof(szHost)) < 0 ||
        ConfRead(kConf, "external_port_qor_http", szPort, sizeof(szPort)) < 0) {
        return;
    }
    char szDdns[16];
    bool fDdns = ConfRead(kConf, "ddns_update", szDdns, sizeof(szDdns)) > 0 && strcasecmp(szDdns, "yes") == 0;
    if (szHost[0] == '\0') {
        if (!fDdns) {
            return;
        }
        char szDdnsHost[512];
        if (MailIDdnsHostnameGet(szDdnsHost, sizeof(szDdnsHost)) != 0) {
            ORVA_LOG("Failed to get DDNS hostname.");
            return;
        }
        snprintf(szHost, sizeof(szHost), "%s", szDdnsHost);
    }
    if (szPort[0] == '\0') {
        WebPort(szPort, sizeof(szPort));
    }
    char szUrl[1024 + 16 + 16];
    snprintf(szUrl, sizeof(szUrl), ", http://%s:%s/", szHost, szPort);
    Append(szList, static_cast<size_t>(cbList), szUrl);
}
