/*
 * Removes one key from a volume group's metadata area: opens it read-write, runs the delete
 * operation and closes it again.
 */
#include <fcntl.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpacePoolMetaDelete(const char *szVgPath, const char *szKey)
{
    ORVA_CHECK_ARG_QUIET(szVgPath != nullptr && szKey != nullptr, -1);
    ORVAPOOLMETA meta = {};
    ORVAPOOLMETAOPS ops = {};
    if (ORVASpacePoolMetaOpen(szVgPath, O_RDWR, &meta, &ops) != 0) {
        ORVA_LOG("Failed to read meta operator: %s, errno=%m", szVgPath);
        return -1;
    }
    int r = ops.pfnDelete(&meta, szKey);
    ORVASpacePoolMetaClose(&meta);
    // The operation gives 0 for a key it does not find, so deleting a missing key succeeds here.
    if (r < 0) {
        ORVA_LOG("Failed to get meta: %s (key: %s)", szVgPath, szKey);
        return -1;
    }
    return 0;
}
