#include "space_internal.h"

extern "C" const char *ORVASpaceLockPathGet(uint32_t type)
{
    // Type 0 is the end row, not a lock.
    for (const ORVASPACELOCKENTRY *pEntry = g_rgSpaceLockTable; type != 0 && pEntry->type != 0; pEntry++) {
        if (pEntry->type == type) {
            return pEntry->szPath;
        }
    }
    return nullptr;
}
