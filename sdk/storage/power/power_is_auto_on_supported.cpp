/*
 * Requires a configured "yes" and a positive board answer to request 3; without the "yes" the
 * board is not asked.
 */
#include <string.h>

#include "orva/file.h"
#include "orva/power.h"

extern "C" int ORVAPowerIsAutoOnSupported(void)
{
    char szValue[128] = "";
    if (OLIBCFileGetKeyValue("/etc.defaults/orvainfo.conf", "support_auto_poweron", szValue, sizeof(szValue),
                             OLIB_FILE_KEY_FIRST) <= 0 ||
        strcmp(szValue, "yes") != 0) {
        return 0;
    }
    return ORVABiosAutoPowerOnGet(3) > 0 ? 1 : 0;
}
