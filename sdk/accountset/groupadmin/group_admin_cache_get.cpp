#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "orva/file.h"
#include "groupadmin_internal.h"

int GroupAdminCacheGet(const char *szUser)
{
    // A name holding "=" would be read as another key.
    if (szUser == nullptr || strchr(szUser, '=') != nullptr || OLIBCFileExist(ORVA_ADMIN_CACHE) != 1 ||
        GroupAdminCacheTrusted() != 1) {
        return -1;
    }
    char szValue[128];
    if (OLIBCFileGetKeyValue(ORVA_ADMIN_CACHE, szUser, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0) {
        return -1;
    }
    const char *pComma = strchr(szValue, ',');
    const time_t now = time(nullptr);
    if (pComma == nullptr || now == static_cast<time_t>(-1)) {
        return -1;
    }
    const long long when = atoll(pComma + 1);
    // A time ahead of the clock would never expire.
    if (when < static_cast<long long>(now) - GROUP_ADMIN_CACHE_TTL || when > static_cast<long long>(now)) {
        return -1;
    }
    return szValue[0] == '1' ? 1 : 0;
}
