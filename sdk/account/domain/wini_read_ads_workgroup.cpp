/*
 * Returns the workgroup name saved by WINIWorkgroup, taking what follows the first blank of the
 * file's first line, as in "Workgroup: NAME". Gives 0 on success and -1 on failure, when szOut is
 * empty if it could be written at all.
 */
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "orva/domain.h"
#include "orva/errcheck.h"

extern "C" int WINIReadADSWorkgroup(char *szOut, size_t cbOut)
{
    if (szOut == nullptr || cbOut == 0) {
        return -1;
    }
    szOut[0] = '\0';
    FILE *fp = fopen(ORVA_WIN_WORKGROUP_FILE, "re");
    if (fp == nullptr) {
        syslog(LOG_ERR, "can't open workgroup file (2)\n");
        ORVA_ERR_SET(ORVA_ERR_WIN_WORKGROUP);
        return -1;
    }
    char szLine[1024];
    const bool fLine = fgets(szLine, sizeof(szLine), fp) != nullptr;
    fclose(fp);
    if (!fLine) {
        syslog(LOG_ERR, "%s(%d) can't get workgroup information\n", __func__, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    const char *pchBlank = strchr(szLine, ' ');
    if (pchBlank == nullptr) {
        syslog(LOG_ERR, "%s(%d) get workgroup fail\n", __func__, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    size_t cch = strlen(pchBlank + 1);
    // The name starts one past the blank, so pchBlank[cch] is its last character: for " CORP\n"
    // cch is 5, index 5 is the newline, and cch drops to 4.
    if (cch > 0 && pchBlank[cch] == '\n') {
        cch--;
    }
    if (cch == 0) {
        syslog(LOG_ERR, "can't get workgroup name from file (1)\n");
        ORVA_ERR_SET(ORVA_ERR_WIN_WORKGROUP);
        return -1;
    }
    snprintf(szOut, cbOut, "%.*s", static_cast<int>(cch), pchBlank + 1);
    return 0;
}
