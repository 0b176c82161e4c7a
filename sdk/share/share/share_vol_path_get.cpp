/*
 * Cuts the volume part from the front of a share path.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share.h"

extern "C" int ORVAShareVolPathGet(const char *szSharePath, char *szVolPath, int cbVolPath)
{
    ORVA_CHECK_ARG(((void *)0) != szSharePath, -1);
    ORVA_CHECK_ARG(((void *)0) != szVolPath, -1);
    ORVA_CHECK_ARG(0 < cbVolPath, -1);
    if (strncmp(szSharePath, "/volume", 7) != 0) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_VOLUME);
        return -1;
    }
    // The scan starts past the leading slash, which is then added back: "/volume1/photo" gives 7 +
    // 1 = 8, thus "/volume1".
    const size_t cchVol = strcspn(szSharePath + 1, "/") + 1;
    // A longer result is cut to leave room for the terminator.
    const size_t cchCopy = cchVol < static_cast<size_t>(cbVolPath) ? cchVol : static_cast<size_t>(cbVolPath) - 1;
    memcpy(szVolPath, szSharePath, cchCopy);
    szVolPath[cchCopy] = '\0';
    return 0;
}
