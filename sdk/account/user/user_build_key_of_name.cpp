#include <syslog.h>

#include "orva/error.h"
#include "user_internal.h"

int UserIBuildKeyOfName(const char *szName, char szKey[OLIB_BDB_KEY_NAME_SIZE], const char *szSrc, int line)
{
    const int cbKey = UserIKeyOfName(szName, szKey);
    if (cbKey >= 0) {
        return cbKey;
    }
    if (OLIBCErrGet() == ORVA_ERR_OUT_OF_MEMORY) {
        return -1;
    }
    // A name that has no key (too long, not UTF-8) cannot be looked up: it
    // is left out rather than leaving every user without a database.
    syslog(LOG_ERR, "%s:%d OLIBCUnicodeUTF8StrUpper failed [%s]", szSrc, line, szName);
    return 0;
}
