/*
 * Forces the file's data to disk with fsync and reports a failure as ORVA_ERR_EAS_FLUSH.
 */
#include <unistd.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAEASFlush(ORVAEASTREAM *pStream)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr && pStream->fd >= 0, -1);
    if (fsync(pStream->fd) != 0) {
        ORVA_ERR_SET(ORVA_ERR_EAS_FLUSH);
        return -1;
    }
    return 0;
}
