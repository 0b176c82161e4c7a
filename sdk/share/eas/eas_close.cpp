/*
 * Drops a held lock and frees the stream with its table and names; the descriptor stays open.
 */
#include <stdlib.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAEASClose(ORVAEASTREAM *pStream)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr, -1);
    // Unused slots hold null names, so walking the capacity also cleans up a partly read table.
    for (int32_t i = 0; i < pStream->capacity; ++i) {
        free(pStream->pEntries[i].szName);
    }
    free(pStream->pEntries);
    int ret = 0;
    if (pStream->lock != ORVA_EAS_LOCK_NONE && ORVAEASLockSet(pStream, ORVA_EAS_LOCK_NONE) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        ret = -1;
    }
    free(pStream);
    return ret;
}
