/*
 * Writes the area's header at the descriptor's current position: the magic in a fixed size, then
 * version and live count as big-endian 32-bit numbers. A caller that has moved the descriptor must
 * seek to offset 0 first, as HeaderRewrite does.
 */
#include <endian.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

bool WriteAll(int fd, const void *pv, size_t cb)
{
    ssize_t r = write(fd, pv, cb);
    // A short write counts as a failure and is not resumed.
    if (r != static_cast<ssize_t>(cb)) {
        ORVA_LOG("Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(r),
                 static_cast<int>(cb));
        return false;
    }
    return true;
}

}  // namespace

extern "C" int ORVASpacePoolMetaHeaderSet(ORVAPOOLMETA *pMeta)
{
    ORVA_CHECK_ARG_QUIET(pMeta != nullptr && pMeta->fd >= 0, -1);
    // The zeroed buffer pads the magic to its stored size, and copying one byte less keeps it
    // terminated.
    char rgMagic[orva::space::kPoolMetaMagicSize] = {};
    strncpy(rgMagic, pMeta->szMagic, sizeof(rgMagic) - 1);
    if (!WriteAll(pMeta->fd, rgMagic, sizeof(rgMagic))) {
        ORVA_LOG("failed to write magic (%s)", rgMagic);
        return -1;
    }
    uint32_t be = htobe32(pMeta->version);
    if (!WriteAll(pMeta->fd, &be, sizeof(be))) {
        ORVA_LOG("failed to write version (%u)", pMeta->version);
        return -1;
    }
    be = htobe32(pMeta->count);
    if (!WriteAll(pMeta->fd, &be, sizeof(be))) {
        ORVA_LOG("failed to write counts (%u)", pMeta->count);
        return -1;
    }
    return 0;
}
