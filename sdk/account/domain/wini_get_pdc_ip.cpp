/*
 * Copies the start of the first line of the PDC address file, up to a colon or line end, into szIp
 * and returns 1, or -1 on failure.
 */
#include <stdio.h>
#include <string.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

extern "C" int WINIGetPdcIp(char *szIp)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szIp, -1);
    FILE *fp = fopen(ORVA_WIN_PDC_IP, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char szLine[256];
    const bool fLine = fgets(szLine, sizeof(szLine), fp) != nullptr;
    fclose(fp);
    const size_t cch = fLine ? strcspn(szLine, ":\r\n") : 0;
    // A line without an address names no controller either.
    if (cch == 0) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    // Fifteen characters is the longest dotted IPv4 address; with the NUL, szIp must have room for
    // 16 bytes.
    if (cch > 15) {
        ORVA_ERR_SET(ORVA_ERR_WIN_ADDRESS);
        return -1;
    }
    memcpy(szIp, szLine, cch);
    szIp[cch] = '\0';
    return 1;
}
