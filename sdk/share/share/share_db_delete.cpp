/*
 * Removes a share's record, found by the key made from its name. A name that yields no key fails
 * before the database is touched.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

extern "C" int ORVAShareDBDelete(ORVASHAREDB *pShareDb, const char *szName)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr && pShareDb->pDb != nullptr && szName != nullptr, -1);
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = ShareIKeyOfName(szName, szKey);
    if (cbKey < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed.", szName);
        return -1;
    }
    return OLIBCBdbDelete(pShareDb->pDb, szKey, static_cast<size_t>(cbKey)) == 0 ? 0 : -1;
}
