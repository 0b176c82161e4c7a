/*
 * Turns a settings key into a plain flag; a failed read gives 0, so callers cannot tell it from
 * "no".
 */
#include <strings.h>

#include "ftputil_internal.h"
#include "orva/conf.h"
#include "orva/file.h"

namespace orva::ftputil {

int KeyIsYes(const char *szKey)
{
    char szValue[256] = "";
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0) {
        return 0;
    }
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}

}  // namespace orva::ftputil
