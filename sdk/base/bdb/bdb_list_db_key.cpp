#include <stdlib.h>
#include <string.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"
#include "orva/unicode.h"

char *OLIBCBdbIListKey(const char *szName, int fReserved, size_t *pcbKey)
{
    const size_t cchPrefix = fReserved != 0 ? 1 : 0;
    // Sized to the upper-cased name, not to the name: upper case may be
    // longer ("\xc5\x89" becomes three bytes), and such a name's list would
    // otherwise be refused and lost when a cache is built.
    char *szKey = static_cast<char *>(calloc(1, cchPrefix + OLIB_BDB_KEY_NAME_SIZE));
    if (szKey == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    szKey[0] = '#';
    const int cch = OLIBCUnicodeUTF8StrUpper(szName, szKey + cchPrefix, OLIB_BDB_KEY_NAME_SIZE);
    if (cch < 0 || cch >= OLIB_BDB_KEY_NAME_SIZE) {
        if (cch >= 0) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        }
        free(szKey);
        return nullptr;
    }
    *pcbKey = cchPrefix + static_cast<size_t>(cch) + 1;
    return szKey;
}
