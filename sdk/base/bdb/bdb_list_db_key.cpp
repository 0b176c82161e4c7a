#include <stdlib.h>
#include <string.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"
#include "orva/unicode.h"

char *OLIBCBdbIListKey(const char *szName, int fReserved, size_t *pcbKey)
{
    const size_t cchName = strlen(szName);
    const size_t cchPrefix = fReserved != 0 ? 1 : 0;
    if (cchName > INT32_MAX - 2) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return nullptr;
    }
    char *szKey = static_cast<char *>(calloc(1, cchPrefix + cchName + 1));
    if (szKey == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    szKey[0] = '#';
    // The upper-cased name must fit in the name's own length.
    const int cch = OLIBCUnicodeUTF8StrUpper(szName, szKey + cchPrefix, static_cast<int>(cchName + 1));
    if (cch < 0 || static_cast<size_t>(cch) > cchName) {
        free(szKey);
        return nullptr;
    }
    *pcbKey = cchPrefix + static_cast<size_t>(cch) + 1;
    return szKey;
}
