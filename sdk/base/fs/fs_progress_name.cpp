#include <stdio.h>
#include <string.h>

#include "fs_internal.h"

int ORVAFSIProgressName(const char *szDev, char *szName, size_t cbName)
{
    // Bare names and other paths lose their leading "/" as "/dev/" does.
    const char *szRest = strncmp(szDev, "/dev/", 5) == 0 ? szDev + 5 : szDev + strspn(szDev, "/");
    int cb = snprintf(szName, cbName, "%s", szRest);
    if (cb < 0 || static_cast<size_t>(cb) >= cbName) {
        return -1;
    }
    for (char *p = szName; *p != '\0'; p++) {
        if (*p == '/') {
            *p = '.';
        }
    }
    return 0;
}
