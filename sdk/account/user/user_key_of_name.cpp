#include "orva/errcheck.h"
#include "orva/unicode.h"
#include "user_internal.h"

int UserIKeyOfName(const char *szName, char szKey[OLIB_BDB_KEY_NAME_SIZE])
{
    const int cch = OLIBCUnicodeUTF8StrUpper(szName, szKey, OLIB_BDB_KEY_NAME_SIZE);
    if (cch < 0) {
        return -1;
    }
    // The converter answers the full length when it does not fit: a cut key
    // would name another user.
    if (cch >= OLIB_BDB_KEY_NAME_SIZE) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return cch + 1;
}
