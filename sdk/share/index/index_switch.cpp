#include <strings.h>

#include "index_internal.h"
#include "orva/conf.h"
#include "orva/file.h"

int IndexISwitch(int *pCache, const char *szKey)
{
    if (*pCache == INDEX_SWITCH_UNKNOWN) {
        *pCache = OLIBCINFOIsYes(szKey) == 1 ? 1 : 0;
    }
    return *pCache;
}

int IndexIPersonalSetting(const char *szFile, const char *szKey)
{
    char szValue[16] = {};
    if (OLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof(szValue), 0) <= 0) {
        return 0;
    }
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
