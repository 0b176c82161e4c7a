/*
 * Copies an absolute path into szBuf with each reserved character of its last component turned
 * into '-', while the folders before it stay as they are. The work is done on a duplicate, and
 * szBuf is written only once the result is known to fit.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/copy_fat_name.h"
#include "orva/errcheck.h"

extern "C" int ORVACopyStrReplaceFATReservedChar(const char *szPath, char *szBuf, int size)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szBuf != nullptr && size >= 1 && szPath[0] == '/', -1);
    char *szCopy = strdup(szPath);
    if (szCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeCopy([&] { free(szCopy); });
    size_t cb = strlen(szCopy);
    // Stops at length 1 to keep the root: "/a/b//" becomes "/a/b", and "//" becomes "/".
    while (cb > 1 && szCopy[cb - 1] == '/') {
        szCopy[--cb] = '\0';
    }
    // The root alone has no last component to change.
    ORVA_CHECK_ARG_QUIET(!(cb == 1 && szCopy[0] == '/'), -1);
    char *pSlash = strrchr(szCopy, '/');  // never NULL: the path is absolute
    char *szName = pSlash + 1;
    // dirname(3): the part before the last component without its trailing
    // "/", the root staying "/".
    size_t cbDir = (size_t)(pSlash - szCopy);
    while (cbDir > 1 && szCopy[cbDir - 1] == '/') {
        --cbDir;
    }
    // In "/a" the slash is at index 0; length 1 keeps the root as the folder.
    if (cbDir == 0) {
        cbDir = 1;
    }
    size_t cbName = strlen(szName);
    // Folder, slash, name and NUL must fit: "/a/b" needs 2 + 1 + 1 + 1 = 5 bytes.
    if (cbDir + 1 + cbName >= (size_t)size) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        return -1;
    }
    for (char *p = szName; *p != '\0'; ++p) {
        if (strchr(ORVA_COPY_FAT_RESERVED, *p) != nullptr) {
            *p = '-';
        }
    }
    memmove(szBuf, szCopy, cbDir);
    szBuf[cbDir] = '/';
    memcpy(szBuf + cbDir + 1, szName, cbName + 1);
    return 0;
}
