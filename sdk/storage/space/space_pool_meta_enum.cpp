/*
 * Fills the caller's hash with the live pairs of a metadata area, opened read-only for the length
 * of the call.
 */
#include <fcntl.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpacePoolMetaEnum(const char *szVgPath, OLIBSZHASH **ppshHash)
{
    ORVA_CHECK_ARG_QUIET(szVgPath != nullptr && ppshHash != nullptr && *ppshHash != nullptr, -1);
    ORVAPOOLMETA meta = {};
    ORVAPOOLMETAOPS ops = {};
    if (ORVASpacePoolMetaOpen(szVgPath, O_RDONLY, &meta, &ops) != 0) {
        ORVA_LOG("Failed to read meta operator: %s, errno=%m", szVgPath);
        return -1;
    }
    int r = ops.pfnEnum(&meta, ppshHash);
    ORVASpacePoolMetaClose(&meta);
    // The hash may then hold the pairs added before the failure; nothing is taken back.
    if (r != 0) {
        ORVA_LOG("Failed to enum meta from %s", szVgPath);
        return -1;
    }
    return 0;
}
