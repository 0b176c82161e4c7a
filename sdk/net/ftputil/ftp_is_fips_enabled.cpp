/*
 * Answers from one settings key with three outcomes, so a failed read (-1) stays distinct from a
 * setting that is off (0).
 */
#include <strings.h>

#include "ftputil_internal.h"
#include "orva/conf.h"
#include "orva/file.h"

extern "C" int ORVAFTPIsFIPSEnabled(void)
{
    char szValue[256] = "";
    const int ret = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "ftp_enable_fips", szValue, sizeof(szValue),
                                         OLIB_FILE_KEY_FIRST);
    if (ret < 0) {
        return -1;
    }
    return ret > 0 && strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
