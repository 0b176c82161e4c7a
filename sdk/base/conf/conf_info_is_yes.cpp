#include <strings.h>

#include "orva/conf.h"
#include "orva/file.h"

extern "C" int OLIBCINFOIsYes(const char *szKey)
{
    if (szKey == nullptr) {
        return 0;
    }
    // Room for four characters: a longer value is never "yes".
    char szValue[5] = {};
    OLIBCFileGetKeyValue(ORVA_INFO_CONF_DEFAULTS, szKey, szValue, sizeof(szValue), 0);
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
