/*
 * Looks a share up by the key made from its name and unpacks the stored value into the caller's
 * block.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

extern "C" int ORVAShareDBGet(ORVASHAREDB *pShareDb, const char *szName, ORVASHARE **ppShare)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr && pShareDb->pDb != nullptr && szName != nullptr && ppShare != nullptr,
                         -1);
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = ShareIKeyOfName(szName, szKey);
    if (cbKey < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed.", szName);
        return -1;
    }
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit freeValue([&] { OLIBCBdbFree(pValue); });
    if (OLIBCBdbGet(pShareDb->pDb, szKey, static_cast<size_t>(cbKey), &pValue, &cbValue) != 0) {
        // Translated so that callers can tell a missing share from a database that failed; other
        // codes pass through unchanged.
        if (OLIBCErrGet() == ORVA_ERR_NOT_FOUND) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
        }
        return -1;
    }
    return ORVAShareDBUnPack(pValue, cbValue, ppShare);
}
