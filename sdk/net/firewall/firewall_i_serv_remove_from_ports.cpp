/*
 * Filters one service name out of a comma-separated list that starts with "SYS:" and returns a new
 * string, which the caller must free. For "ftp", "SYS:ftp,ssh" becomes "SYS:ssh", while "SYS:ftp"
 * becomes "SYS:" with *pfEmpty set. The two flags are only ever set to 1, so the caller must zero
 * them first.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/firewall.h"

extern "C" char *FirewallIServRemoveFromPorts(const char *szServName, const char *szPorts, int *pfEmpty,
                                              int *pfFound)
{
    ORVA_CHECK_ARG_QUIET(szServName != nullptr && szPorts != nullptr && pfEmpty != nullptr && pfFound != nullptr,
                         nullptr);
    static const char kPrefix[] = "SYS:";
    if (strncmp(szPorts, kPrefix, sizeof(kPrefix) - 1) != 0) {
        return nullptr;
    }
    // strtok_r writes into the text it splits, hence the copy.
    std::string rest(szPorts + sizeof(kPrefix) - 1);
    std::string result(kPrefix);
    bool fAny = false;
    bool fKept = false;
    char *pSave = nullptr;
    // strtok_r skips empty entries: "SYS:a,,b" comes back as "SYS:a,b".
    for (char *szTok = strtok_r(rest.data(), ",", &pSave); szTok != nullptr;
         szTok = strtok_r(nullptr, ",", &pSave)) {
        fAny = true;
        // Whole entries are compared, so "ftp" leaves "ftps" in place.
        if (strcmp(szTok, szServName) == 0) {
            *pfFound = 1;
            continue;
        }
        if (fKept) {
            result += ',';
        }
        result += szTok;
        fKept = true;
    }
    if (!fAny) {
        ORVA_LOG("failed to strtok [%s][0x%04X %s:%d]", szPorts, OLIBCErrGet(),
                 OLIBCErrGetFile() ? OLIBCErrGetFile() : "", OLIBCErrGetLine());
        return nullptr;
    }
    if (!fKept) {
        *pfEmpty = 1;
    }
    char *szOut = strdup(result.c_str());
    if (szOut == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVA_LOG("strdup for [%s] error! [0x%04X %s:%d]", szPorts, OLIBCErrGet(),
                 OLIBCErrGetFile() ? OLIBCErrGetFile() : "", OLIBCErrGetLine());
    }
    return szOut;
}
