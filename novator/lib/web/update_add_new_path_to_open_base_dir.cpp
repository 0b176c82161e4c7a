/*
 * Puts UPDT_PHP_PREFERENCE at the front of the user's open_basedir unless it is already an entry
 * there. An empty or comment-only value is written back empty, so no restriction is brought in.
 */
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include <string_view>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"
#include "orva/string.h"

namespace {

// Compares whole entries, not substrings: in "/a:/bc", "/b" is checked against "/a" and "/bc" and
// not found.
bool HoldsEntry(std::string_view list, std::string_view entry)
{
    for (;;) {
        const size_t colon = list.find(':');
        if (list.substr(0, colon) == entry) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        list.remove_prefix(colon + 1);
    }
}

}  // namespace

extern "C" int UpdateAddNewPathToOpenBaseDir(void)
{
    int ret = -1;
    char szValue[4096];
    // Room for the longest value, the path and the colon: the two sizes count two NULs, and one of
    // them pays for the colon.
    char szNew[4096 + sizeof(UPDT_PHP_PREFERENCE)] = "";
    if (UPDTIPhpOpenBasedirRead(szValue, sizeof(szValue)) >= 0) {
        ret = 0;
        if (szValue[0] != '\0' && szValue[0] != ';') {
            *strchrnul(szValue, ';') = '\0';
            // Spaces left before a cut-off comment would keep the last entry from comparing equal.
            OLIBCStrTrimSpace(szValue, nullptr);
            // Run again at boot after the upgrade: the path is there already.
            if (HoldsEntry(szValue, UPDT_PHP_PREFERENCE)) {
                ORVA_LOG("%s, err: %d", "UpdateAddNewPathToOpenBaseDir", ret);
                return ret;
            }
            snprintf(szNew, sizeof(szNew), "%s:%s", UPDT_PHP_PREFERENCE, szValue);
        }
        if (OLIBCFileSetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, UPDT_PHP_BASEDIR_KEY, szNew, "%s= %s\n") < 0) {
            ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X %s:%d]", UPDT_PHP_BASEDIR_KEY,
                     OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
            ret = -1;
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateAddNewPathToOpenBaseDir", ret);
    return ret;
}
