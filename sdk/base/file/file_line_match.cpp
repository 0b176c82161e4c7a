/*
 * Wraps MatchLine for C callers and turns its -1 into 0, so a failed comparison reads as no match.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags)
{
    ORVA_CHECK_ARG_QUIET(szLine != nullptr && szPattern != nullptr && flags >= 0, 0);
    uint32_t code = 0;
    int ret = orva::file::MatchLine(szLine, szPattern, flags, &code);
    if (ret < 0) {
        if (code == ORVA_ERR_OUT_OF_MEMORY) {
            ORVA_ERR_SET(code);
        }
        return 0;
    }
    return ret;
}
