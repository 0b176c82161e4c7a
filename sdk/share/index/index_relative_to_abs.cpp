#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "index_internal.h"

int IndexIRelativeToAbs(const char *szPath, char *szBuf, size_t cbBuf)
{
    char szCwd[FINDEX_PATH_SIZE];
    if (getcwd(szCwd, sizeof(szCwd)) == nullptr) {
        return -1;
    }
    // Only "./" is dropped: ".profile" or "../x" are names of their own.
    const char *szRest = strncmp(szPath, "./", 2) == 0 ? szPath + 2 : szPath;
    // A cut path would name another file.
    const int n = snprintf(szBuf, cbBuf, "%s/%s", szCwd, szRest);
    return n >= 0 && static_cast<size_t>(n) < cbBuf ? 0 : -1;
}
