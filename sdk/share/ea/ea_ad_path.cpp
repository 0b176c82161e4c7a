/*
 * Builds the path of a file's side file by putting the two-byte prefix before the last path
 * component. For "/v/a.txt" the folder part is 3 bytes and the name 5.
 */
#include <errno.h>
#include <string.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int ORVAEAADPath(const char *szPath, char *szBuf, int size)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szBuf != nullptr && size > 0, -1);
    size_t cb = EAPathLenTrimmed(szPath, strlen(szPath));
    const char *pSlash = static_cast<const char *>(memrchr(szPath, '/', cb));
    size_t cbDir = pSlash == nullptr ? 0 : (size_t)(pSlash - szPath) + 1;
    size_t cbName = cb - cbDir;
    // The result has cb + 2 bytes and a NUL: a path of 8 bytes needs a size of at least 11.
    if (cbName > ORVA_EA_AD_NAME_MAX || cb + 2 >= (size_t)size || cb + 2 > ORVA_EA_PATH_MAX) {
        ORVA_ERR_SET(ORVA_ERR_EA_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    // The parts are copied with memcpy, so szBuf must not overlap szPath.
    memcpy(szBuf, szPath, cbDir);
    memcpy(szBuf + cbDir, ORVA_EA_AD_PREFIX, 2);
    memcpy(szBuf + cbDir + 2, szPath + cbDir, cbName);
    szBuf[cb + 2] = '\0';
    return 0;
}
