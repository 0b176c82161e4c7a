/*
 * Splits a path at its last slash and opens the directory before it; *pszName points into szPath.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

#include "ea_internal.h"

int EAIOpenParentDir(const char *szPath, const char **pszName)
{
    const char *pSlash = strrchr(szPath, '/');
    *pszName = pSlash == nullptr ? szPath : pSlash + 1;
    // O_NOFOLLOW refuses a link only as the directory's last component; links higher up are
    // followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (pSlash == nullptr) {
        return open(".", flags);
    }
    if (pSlash == szPath) {
        return open("/", flags);
    }
    char *szDir = strndup(szPath, static_cast<size_t>(pSlash - szPath));
    if (szDir == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    const int fd = open(szDir, flags);
    const int err = errno;
    free(szDir);
    errno = err;
    return fd;
}
