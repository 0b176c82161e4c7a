/*
 * Builds, from the text alone without looking at the disk, the path of the attribute folder beside
 * an entry or of the entry's own folder inside it.
 */
#include <errno.h>
#include <string.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int ORVAEADirPath(int mode, const char *szPath, char *szBuf, int size)
{
    if (szPath == nullptr || szPath[0] == '\0' || szBuf == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        errno = ENOENT;
        return -1;
    }
    size_t cb = EAPathLenTrimmed(szPath, strlen(szPath));
    // The per-file form is the longest: the path plus "@eaDir/"; it and its
    // NUL must fit the buffer.
    if (size <= 0 || cb + 7 >= (size_t)size || cb + 7 > ORVA_EA_PATH_MAX) {
        ORVA_ERR_SET(ORVA_ERR_EA_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    const char *pSlash = static_cast<const char *>(memrchr(szPath, '/', cb));
    // Counts the slash, and is 0 for a bare name. In folder mode "/v/a.txt" (8 bytes, cbDir 3)
    // becomes "/v/@eaDir/a.txt", 15 bytes, which is the cb + 7 checked above.
    size_t cbDir = pSlash == nullptr ? 0 : (size_t)(pSlash - szPath) + 1;
    size_t off = 0;
    memcpy(szBuf, szPath, cbDir);
    off = cbDir;
    memcpy(szBuf + off, ORVA_EA_DIR, 6);
    off += 6;
    if (mode == ORVA_EA_MODE_FOLDER) {
        szBuf[off++] = '/';
        memcpy(szBuf + off, szPath + cbDir, cb - cbDir);
        off += cb - cbDir;
    }
    szBuf[off] = '\0';
    return 0;
}
