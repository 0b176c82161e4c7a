/*
 * Checks its arguments and has ShareIFIndexPathGet write the path for ORVA_SHARE_FINDEX_DB; gives
 * its length or -1.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

extern "C" int ORVAShareFIndexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    ORVA_CHECK_ARG(((void *)0) != szOutDBPath, -1);
    ORVA_CHECK_ARG(cbOutLen > 0, -1);
    return ShareIFIndexPathGet(szName, ORVA_SHARE_FINDEX_DB, szOutDBPath, cbOutLen);
}
