/*
 * Reads magic, version and count in the order ORVASpacePoolMetaHeaderSet writes them. It starts at
 * the descriptor's current position, so it must run right after the open, while that is still
 * offset 0. Judging the values is left to ORVASpacePoolMetaOpen.
 */
#include <endian.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace orva::space {

int PoolMetaReadHeader(int fd, ORVAPOOLMETA *pMeta)
{
    ORVA_CHECK_ARG_QUIET(fd >= 0 && pMeta != nullptr, -1);
    ssize_t cb = read(fd, pMeta->szMagic, kPoolMetaMagicSize);
    if (cb != static_cast<ssize_t>(kPoolMetaMagicSize)) {
        ORVA_LOG("Failed to orva-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(cb),
                 static_cast<int>(kPoolMetaMagicSize));
        ORVA_LOG("failed to read magic");
        // A short read may have left part of a magic behind, so the text is emptied.
        pMeta->szMagic[0] = '\0';
        return -1;
    }
    // A foreign area need not end its magic; the handle's text always ends.
    pMeta->szMagic[kPoolMetaMagicSize - 1] = '\0';
    // Both numbers are stored alike, four bytes with the highest first: 00 00 00 01 is 1.
    uint32_t *rgpField[] = {&pMeta->version, &pMeta->count};
    const char *rgszWhat[] = {"version", "counts"};
    for (int i = 0; i < 2; i++) {
        uint32_t be = 0;
        cb = read(fd, &be, sizeof(be));
        if (cb != static_cast<ssize_t>(sizeof(be))) {
            ORVA_LOG("Failed to orva-block int: ret = %d(total should be %d), errno=%m", static_cast<int>(cb),
                     static_cast<int>(sizeof(be)));
            ORVA_LOG("failed to read %s", rgszWhat[i]);
            *rgpField[i] = 0;
            return -1;
        }
        *rgpField[i] = be32toh(be);
    }
    return 0;
}

}  // namespace orva::space
