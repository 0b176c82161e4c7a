#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "user_internal.h"

int UserDBGetLineBuild(OLIBBDB *pDb, const char *szPath, const char *szSeparator)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != szPath, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szSeparator && '\0' != szSeparator[0], -1);
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char *szLine = nullptr;
    size_t cbLine = 0;
    orva::ScopeExit done([&] {
        free(szLine);
        fclose(fp);
    });
    errno = 0;
    while (getline(&szLine, &cbLine, fp) >= 0) {
        if (szLine[0] == '#') {
            continue;
        }
        szLine[strcspn(szLine, "\n")] = '\0';
        const char *pSep = strstr(szLine, szSeparator);
        if (pSep == nullptr) {
            ORVA_LOG("%s format error, user name = %s", szPath, szLine);
            continue;
        }
        const std::string name(szLine, static_cast<size_t>(pSep - szLine));
        char szKey[OLIB_BDB_KEY_NAME_SIZE];
        const int cbKey = UserIKeyOfName(name.c_str(), szKey);
        if (cbKey < 0) {
            if (OLIBCErrGet() == ORVA_ERR_OUT_OF_MEMORY) {
                return -1;
            }
            // A name that has no key (too long, not UTF-8) cannot be looked
            // up: it is left out rather than leaving every user without a
            // database.
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            continue;
        }
        if (OLIBCBdbSet(pDb, szKey, static_cast<size_t>(cbKey), szLine, strlen(szLine) + 1) != 0) {
            return -1;
        }
        errno = 0;
    }
    if (!feof(fp)) {
        ORVA_LOG("Fail to read the end of the file. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}
