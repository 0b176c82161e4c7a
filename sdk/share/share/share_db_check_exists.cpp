#include <string.h>

#include "orva/errcheck.h"
#include "orva/unicode.h"
#include "share_internal.h"

extern "C" int ORVAShareDBCheckExists(ORVASHAREDB *pShareDb, const char *szKey, int cchKey)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr && pShareDb->pDb != nullptr && szKey != nullptr && cchKey > 0, 0);
    // Keys are stored with their NUL; a text that is not UTF-8 (or holds a
    // NUL) was never upper-cased into a key.
    char szCopy[OLIB_BDB_KEY_NAME_SIZE];
    if (cchKey >= OLIB_BDB_KEY_NAME_SIZE || memchr(szKey, '\0', static_cast<size_t>(cchKey)) != nullptr) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
        return 0;
    }
    memcpy(szCopy, szKey, static_cast<size_t>(cchKey));
    szCopy[cchKey] = '\0';
    if (OLIBCUnicodeUTF8StrCountChar(szCopy) < 0) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
        return 0;
    }
    void *pValue = nullptr;
    size_t cbValue = 0;
    const int got = OLIBCBdbGet(pShareDb->pDb, szCopy, static_cast<size_t>(cchKey) + 1, &pValue, &cbValue);
    OLIBCBdbFree(pValue);
    if (got != 0) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
        return 0;
    }
    return 1;
}
