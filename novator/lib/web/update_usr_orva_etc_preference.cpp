#include <string.h>
#include <syslog.h>

#include <string>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

namespace {

// Offset and length of the first whole entry that is the path, with the
// colon after it, or else of the last entry with the colon before it; a
// longer path that merely begins or ends with the same text is no match.
bool FindEntry(const std::string &list, const std::string &entry, size_t *pOff, size_t *pLen)
{
    size_t start = 0;
    for (;;) {
        const size_t colon = list.find(':', start);
        if (colon == std::string::npos) {
            break;
        }
        if (list.compare(start, colon - start, entry) == 0) {
            *pOff = start;
            *pLen = entry.size() + 1;
            return true;
        }
        start = colon + 1;
    }
    if (start > 0 && list.compare(start, std::string::npos, entry) == 0) {
        *pOff = start - 1;
        *pLen = entry.size() + 1;
        return true;
    }
    return false;
}

}  // namespace

extern "C" int UpdateUsrOrvaEtcPreference(void)
{
    int ret = -1;
    char szValue[4096];
    size_t off = 0;
    size_t len = 0;
    if (UPDTIPhpOpenBasedirRead(szValue, sizeof(szValue)) < 0) {
        OLIBCFileSetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, UPDT_PHP_BASEDIR_KEY, "", "%s= %s\n");
    } else if (szValue[0] != '\0' && szValue[0] != ';') {
        std::string value = szValue;
        ret = 0;
        if (FindEntry(value, UPDT_PHP_PREFERENCE, &off, &len)) {
            value.erase(off, len);
            if (OLIBCFileSetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, UPDT_PHP_BASEDIR_KEY, value.c_str(), "%s= %s\n") <
                0) {
                ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X %s:%d]", UPDT_PHP_BASEDIR_KEY,
                         OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
                ret = -1;
            }
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateUsrOrvaEtcPreference", ret);
    return ret;
}
