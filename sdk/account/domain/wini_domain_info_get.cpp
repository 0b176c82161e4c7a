/*
 * Reads one key of the domain info file into the caller's buffer, folding negative results into -1
 * and passing others on unchanged.
 */
#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int WINIDomainInfoGet(const char *szKey, char *szValue, int cbValue)
{
    ORVA_CHECK_ARG(((void *)0) != szKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szValue, -1);
    ORVA_CHECK_ARG(0 < cbValue, -1);
    const int ret = OLIBCFileGetKeyValue(ORVA_WIN_DOMAIN_INFO, szKey, szValue, cbValue, OLIB_FILE_KEY_FIRST);
    return ret < 0 ? -1 : ret;
}
