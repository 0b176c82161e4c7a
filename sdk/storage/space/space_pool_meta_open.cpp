/*
 * Opens the metadata area under a volume group's path, checks its header and hands out the
 * operations for its version. On success the caller owns the descriptor and ends with
 * ORVASpacePoolMetaClose. On failure no descriptor stays open and pOps is not written.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "space_internal.h"

// Only the access mode of flags reaches open(), so O_CREAT or O_TRUNC has no effect here.
extern "C" int ORVASpacePoolMetaOpen(const char *szVgPath, int flags, ORVAPOOLMETA *pMeta, ORVAPOOLMETAOPS *pOps)
{
    ORVA_CHECK_ARG_QUIET(szVgPath != nullptr && pMeta != nullptr && pOps != nullptr, -1);
    // Set before the path or the open can fail, so that closing the handle after such a failure
    // does nothing.
    pMeta->fd = -1;
    int cch = snprintf(pMeta->szPath, sizeof(pMeta->szPath), "%s/%s", szVgPath, ORVA_POOL_META_AREA);
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof(pMeta->szPath)) {
        // A cut path would name another file.
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The area is a logical volume, reached through the group's link.
    int fd = open(pMeta->szPath, (flags & O_ACCMODE) | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("Failed to open path: %s, errno=%m", pMeta->szPath);
        return -1;
    }
    pMeta->fd = fd;
    memset(pMeta->szMagic, 0, sizeof(pMeta->szMagic));
    pMeta->version = 0;
    pMeta->count = 0;
    if (orva::space::PoolMetaReadHeader(fd, pMeta) != 0) {
        ORVA_LOG("failed to ReadHeader of pool meta operators");
    } else if (strcmp(pMeta->szMagic, ORVA_POOL_META_MAGIC) != 0) {
        ORVA_LOG("bad magic number: %s", pMeta->szMagic);
    } else if (pMeta->version != 1) {
        ORVA_LOG("failed to init pool meta operators, version: %u", pMeta->version);
    } else {
        *pOps = orva::space::g_PoolMetaOpsV1;
        return 0;
    }
    ORVASpacePoolMetaClose(pMeta);
    return -1;
}
