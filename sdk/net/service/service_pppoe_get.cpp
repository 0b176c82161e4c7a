/*
 * Fills a PPPoE record from two files: interface and user name come from the PPPoE configuration,
 * the password from the PAP secrets line of that user. A missing interface is an error, while a
 * missing user or password leaves the field empty and still returns 0.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "service_internal.h"

namespace {

std::string Trim(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

extern "C" int ORVAServicePPPoEGet(ORVAPPPOECONF *pConf)
{
    if (pConf == nullptr) {
        syslog(LOG_ERR, "%s (%d) bad parameter PPPoEConf", ORVA_SRC, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Cleared first, so that fields not reached before an early return read as empty strings.
    memset(pConf, 0, sizeof(*pConf));
    if (OLIBCFileGetKeyValue(ORVA_SERVICE_PPPOE_CONF, "ETH", pConf->szIfName, sizeof(pConf->szIfName), 0) <= 0) {
        ORVA_LOG("Failed to get PPPoE ETH setting.[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        pConf->szIfName[0] = '\0';
        return -1;
    }
    // Stored escaped: up to twice the record's name.
    char szUser[2 * sizeof(pConf->szUserName)] = "";
    // Without a user there is no password to look up, and the interface alone is a valid answer.
    if (OLIBCFileGetKeyValue(ORVA_SERVICE_PPPOE_CONF, "USER", szUser, sizeof(szUser), 0) <= 0 || szUser[0] == '\0') {
        return 0;
    }
    // Both sides unescaped, so that a name holding "#" finds its password.
    const std::string user = orva::service::PppUnescapeUser(szUser);
    // The record's copy is cut to its field size; the search below compares the full name.
    snprintf(pConf->szUserName, sizeof(pConf->szUserName), "%s", user.c_str());
    FILE *fp = fopen(ORVA_SERVICE_PAP_SECRETS, "re");
    if (fp == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s", ORVA_SRC, __LINE__, ORVA_SERVICE_PAP_SECRETS);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char *pLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch;
    // getline reuses and grows the one buffer, which is freed once after the loop.
    while ((cch = getline(&pLine, &cbLine, fp)) > 0) {
        // Lines of at most 511 characters; a longer one is skipped whole. A
        // NUL byte ends the line's text.
        if (cch > 512 || (cch == 512 && pLine[511] != '\n')) {
            continue;
        }
        const std::string line = pLine;
        // The first "*" parts the name from the password: in bob * "pw", bob is compared and "pw"
        // is unquoted.
        const size_t star = line.find('*');
        if (line.empty() || line[0] == '#' || star == std::string::npos) {
            continue;
        }
        if (orva::service::PppUnescapeUser(Trim(line.substr(0, star))) != user) {
            continue;
        }
        const std::string password = orva::service::PppPasswordField(Trim(line.substr(star + 1)));
        snprintf(pConf->szPassword, sizeof(pConf->szPassword), "%s", password.c_str());
        // The first matching line wins; later ones for the same user are not read.
        break;
    }
    free(pLine);
    fclose(fp);
    return 0;
}
