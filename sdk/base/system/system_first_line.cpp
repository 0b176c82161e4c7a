/*
 * Reads the first line of a text file and tells failures apart by code, leaving the logging to the
 * caller.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "system_internal.h"

int ORVASystemIFirstLine(const char *szPath, char *szLine, size_t cbLine)
{
    FILE *pFile = fopen(szPath, "re");
    if (pFile == nullptr) {
        return errno == ENOENT ? ORVA_SYSTEM_LINE_MISSING : ORVA_SYSTEM_LINE_OPEN;
    }
    char *szRead = fgets(szLine, static_cast<int>(cbLine), pFile);
    // fclose may change errno, and callers print it with %m after this returns.
    int err = errno;
    fclose(pFile);
    errno = err;
    if (szRead == nullptr) {
        return ORVA_SYSTEM_LINE_EMPTY;
    }
    szLine[strcspn(szLine, "\n")] = '\0';
    return ORVA_SYSTEM_LINE_OK;
}
