/*
 * Builds the path of one stream of a file: the directory from ORVAEADirPath, a slash and, in flat
 * mode, the shortened file name and '@' before the stream name.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int EAPath(int mode, const char *szPath, const char *szStream, char *szBuf, int size)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szStream != nullptr && szBuf != nullptr && szPath[0] != '\0', -1);
    size_t cb = EAPathLenTrimmed(szPath, strlen(szPath));
    size_t cbStream = strlen(szStream);
    // Judged on the unshortened name, so a path fits whatever the mode.
    size_t cbResult = cb + cbStream + 8;
    // With cb 20 and a 10-byte stream name cbResult is 38, so size must be at least 39.
    if (size <= 0 || cbResult >= (size_t)size || cbResult > ORVA_EA_PATH_MAX) {
        ORVA_ERR_SET(ORVA_ERR_EA_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    char szCopy[ORVA_EA_PATH_MAX + 1];
    memcpy(szCopy, szPath, cb);
    szCopy[cb] = '\0';
    // Shortening comes before ORVAEADirPath and the name split, as both work from szCopy.
    if (mode == ORVA_EA_MODE_FLAT) {
        EAShortenName(szCopy);
    }
    char szDir[ORVA_EA_PATH_MAX + 1];
    if (ORVAEADirPath(mode, szCopy, szDir, sizeof(szDir)) != 0) {
        return -1;
    }
    const char *szName = strrchr(szCopy, '/');
    szName = szName == nullptr ? szCopy : szName + 1;
    size_t off = strlen(szDir);
    memcpy(szBuf, szDir, off);
    szBuf[off++] = '/';
    if (mode == ORVA_EA_MODE_FLAT) {
        size_t cbName = strlen(szName);
        memcpy(szBuf + off, szName, cbName);
        off += cbName;
        szBuf[off++] = '@';
    }
    // The extra byte is the stream name's NUL, which ends the result.
    memcpy(szBuf + off, szStream, cbStream + 1);
    return 0;
}
