/*
 * Returns 1 when the Samba configuration sets security to exactly "ads", and 0 for another value,
 * a missing key or a failed read.
 */
#include <string.h>

#include "orva/domain.h"
#include "orva/file.h"
#include "orva/wins.h"

extern "C" int WINIIsSecurityAds(void)
{
    char szSecurity[256] = {0};
    if (OLIBCFileGetKeyValue(ORVA_SMB_CONF, "security", szSecurity, sizeof(szSecurity), OLIB_FILE_KEY_FIRST) <= 0) {
        return 0;
    }
    return strcmp(szSecurity, "ads") == 0 ? 1 : 0;
}
