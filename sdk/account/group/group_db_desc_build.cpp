/*
 * Fills the description database from the group description file, one record for each line that
 * has a colon. The key is made from the name before the first colon, while the value is the whole
 * line, name included. Comment lines and lines without a colon are skipped, but a name that gives
 * no key or a failed store ends the build.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "group_internal.h"

int GroupDBDescBuild(OLIBBDB *pDesc)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDesc, -1);
    FILE *fp = fopen(ORVA_GROUP_DESC_PATH, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char *szLine = nullptr;
    size_t cbLine = 0;
    orva::ScopeExit done([&] {
        fclose(fp);
        free(szLine);
    });
    ssize_t cch = 0;
    while ((cch = getline(&szLine, &cbLine, fp)) >= 0) {
        if (szLine[0] == '#') {
            continue;
        }
        // The last line may lack a newline, so the final byte is cut only when it is one.
        if (cch > 0 && szLine[cch - 1] == '\n') {
            szLine[cch - 1] = '\0';
        }
        const char *pColon = strchr(szLine, ':');
        if (pColon == nullptr) {
            ORVA_LOG("%s format error, group name = %s", ORVA_GROUP_DESC_PATH, szLine);
            continue;
        }
        // The name is copied out rather than cut in place, since the line must stay whole to be
        // stored: "staff:Night shift" gives the name "staff".
        const std::string name(szLine, static_cast<size_t>(pColon - szLine));
        char szKey[OLIB_BDB_KEY_NAME_SIZE];
        const int cbKey = GroupIKeyOfName(name.c_str(), szKey, GROUP_KEY_LOOKUP_SIZE);
        if (cbKey < 0) {
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", name.c_str());
            return -1;
        }
        // Always with its NUL, also from a last line without a line end:
        // the readers take the value as a C string.
        if (OLIBCBdbSet(pDesc, szKey, static_cast<size_t>(cbKey), szLine, strlen(szLine) + 1) != 0) {
            ORVA_LOG("OLIBCBdbSet() failed! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    // getline returns -1 both at the end and on a read error; only the end-of-file flag shows that
    // the whole file was read.
    if (!feof(fp)) {
        ORVA_LOG("feof failed. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}
