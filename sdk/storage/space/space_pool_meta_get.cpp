/*
 * Looks up one half of a metadata pair by the other, in an area opened read-only for the call.
 */
#include <fcntl.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpacePoolMetaGet(const char *szVgPath, const ORVAPOOLMETAPAIR *pPair, char *szOut, int cbOut)
{
    ORVA_CHECK_ARG_QUIET(szVgPath != nullptr && pPair != nullptr && cbOut > 0 && szOut != nullptr, -1);
    ORVAPOOLMETA meta = {};
    ORVAPOOLMETAOPS ops = {};
    if (ORVASpacePoolMetaOpen(szVgPath, O_RDONLY, &meta, &ops) != 0) {
        ORVA_LOG("Failed to read meta operator: %s", szVgPath);
        return -1;
    }
    int r = 0;
    // The key wins when both are set. With neither set r stays 0, the same answer as for no match.
    if (pPair->szKey != nullptr) {
        r = ops.pfnValueGet(&meta, pPair->szKey, szOut, cbOut);
        if (r < 0) {
            ORVA_LOG("Failed to get meta: %s (key: %s)", szVgPath, pPair->szKey);
        }
    } else if (pPair->szValue != nullptr) {
        r = ops.pfnKeyGet(&meta, pPair->szValue, szOut, cbOut);
        if (r < 0) {
            ORVA_LOG("Failed to get meta: %s (value: %s)", szVgPath, pPair->szValue);
        }
    }
    ORVASpacePoolMetaClose(&meta);
    // 1 means szOut was filled, if need be with a text cut to cbOut; 0 means no match, and szOut
    // is as the caller left it.
    return r < 0 ? -1 : r;
}
