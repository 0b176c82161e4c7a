/*
 * Feeds a text file line by line to a callback, skipping lines that start with '#'. Returns 0 at
 * the end of the file, -1 if the open or the callback failed, and -2 if reading stopped early.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/error.h"
#include "user_internal.h"

int UserIFileLinesRead(const char *szPath, int (*pfnLine)(char *szLine, void *pCtx), void *pCtx,
                       const char *szSrc, int line)
{
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) {
        OLIBCErrSetEx(ORVA_ERR_OPEN, szSrc, line);
        return -1;
    }
    char *szLine = nullptr;
    size_t cbLine = 0;
    int ret = 0;
    errno = 0;
    while (getline(&szLine, &cbLine, fp) >= 0) {
        if (szLine[0] == '#') {
            continue;
        }
        szLine[strcspn(szLine, "\n")] = '\0';
        const int each = pfnLine(szLine, pCtx);
        if (each < 0) {
            ret = -1;
            break;
        }
        if (each == 1) {
            errno = 0;
        }
    }
    if (ret == 0 && !feof(fp)) {
        ret = -2;
    }
    // Cleanup may change errno, which the caller may want after a failure.
    const int errRead = errno;
    free(szLine);
    fclose(fp);
    errno = errRead;
    return ret;
}
