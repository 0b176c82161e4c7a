#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/mresult.h"
#include "orva/string.h"
#include "user_internal.h"

namespace {

/* The application ids of one line (after the name), decoded, sorted. Null
 * when the line is dropped. */
OLIBSZLIST *ReadIds(char *szIds)
{
    OLIBSZLIST *pslIds = OLIBCSzListAlloc(0);
    if (pslIds == nullptr) {
        return nullptr;
    }
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    char *szSave = nullptr;
    bool fOk = true;
    for (char *szField = szIds != nullptr ? strtok_r(szIds, ":", &szSave) : nullptr; fOk && szField != nullptr;
         szField = strtok_r(nullptr, ":", &szSave)) {
        const size_t cbNeed = strlen(szField) + 1;
        if (OLIBCCheckAndRealloc(reinterpret_cast<void **>(&pBuf), &cbBuf, cbNeed) != 0) {
            ORVA_LOG("reallocf failed.");
            fOk = false;
            break;
        }
        fOk = OLIBCStrDecodeColon(szField, pBuf, cbBuf) >= 0 && OLIBCSzListPush(&pslIds, pBuf) >= 0;
    }
    free(pBuf);
    if (!fOk) {
        OLIBCSzListFree(pslIds);
        return nullptr;
    }
    OLIBCSzListSort(pslIds, OLIB_LIST_SORT_STR);
    return pslIds;
}

}  // namespace

int UserDBAppPrivBuild(OLIBBDB *pAppPriv)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pAppPriv, -1);
    FILE *fp = fopen(USER_APPPRIV_PATH, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char *szLine = nullptr;
    size_t cbLine = 0;
    while (getline(&szLine, &cbLine, fp) >= 0) {
        if (szLine[0] == '#') {
            continue;
        }
        size_t cch = strcspn(szLine, "\n");
        // A CR before the line feed ends the line, not the last id.
        if (cch > 0 && szLine[cch - 1] == '\r') {
            cch--;
        }
        szLine[cch] = '\0';
        char *pColon = strchr(szLine, ':');
        if (pColon != nullptr) {
            *pColon = '\0';
        }
        OLIBSZLIST *pslIds = ReadIds(pColon != nullptr ? pColon + 1 : nullptr);
        if (pslIds == nullptr) {
            continue;
        }
        // A store that fails leaves that user without applications; the
        // build goes on for the others.
        OLIBCListDBSet1(pAppPriv, szLine, pslIds, 0);
        OLIBCSzListFree(pslIds);
    }
    free(szLine);
    fclose(fp);
    return 0;
}
