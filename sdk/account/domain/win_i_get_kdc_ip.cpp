/*
 * Joins the lines of the stored server lookup into one comma-separated string, cut to fit the
 * caller's buffer.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/domain.h"
#include "orva/errcheck.h"

extern "C" int ORVAWinIGetKDCIP(char *szOut, size_t cbOut)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szOut && 0 < cbOut, -1);
    memset(szOut, 0, cbOut);
    FILE *fp = fopen(ORVA_WIN_KDC_IP, "re");
    if (fp == nullptr) {
        syslog(LOG_ERR, "%s(%d) open %s failed", __func__, __LINE__, ORVA_WIN_KDC_IP);
        return -1;
    }
    char *szLine = nullptr;
    size_t cbLine = 0;
    size_t cch = 0;
    int cLines = 0;
    // Each line keeps its line end, as the callers have always seen them.
    while (getline(&szLine, &cbLine, fp) > 0) {
        for (const char *pch = cLines > 0 ? "," : ""; *pch != '\0' && cch + 1 < cbOut; pch++) {
            szOut[cch++] = *pch;
        }
        for (const char *pch = szLine; *pch != '\0' && cch + 1 < cbOut; pch++) {
            szOut[cch++] = *pch;
        }
        cLines++;
    }
    free(szLine);
    fclose(fp);
    return cLines > 0 ? 1 : -1;
}
