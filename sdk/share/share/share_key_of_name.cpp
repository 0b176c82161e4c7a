/*
 * Upper-cases a share name into its database key, so lookups ignore case; the result counts the
 * NUL.
 */
#include "orva/bdb.h"
#include "orva/unicode.h"
#include "share_internal.h"

int ShareIKeyOfName(const char *szName, char *szKey)
{
    if (szName == nullptr) {
        return -1;
    }
    const int cch = OLIBCUnicodeUTF8StrUpper(szName, szKey, OLIB_BDB_KEY_NAME_SIZE);
    if (cch < 0 || cch >= OLIB_BDB_KEY_NAME_SIZE) {
        return -1;
    }
    return cch + 1;
}
