/*
 * Returns 1 only when use_rsyncd_conf reads "yes" in any letter case; a missing key or failed read
 * gives 0.
 */
#include <strings.h>

#include "netbkp_internal.h"
#include "orva/file.h"

int NetBackupUseRsyncdConf(void)
{
    char szValue[16] = {0};
    if (OLIBCFileGetKeyValue(NETBKP_INFO_CONF, "use_rsyncd_conf", szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0) {
        return 0;
    }
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
