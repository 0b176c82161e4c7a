/*
 * Allocates one meta record with all its bytes zero, so its link starts out null; a failure sets
 * the out-of-memory error and returns null.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" ORVASPACEMETA *ORVASpaceMetaAlloc(void)
{
    ORVASPACEMETA *p = static_cast<ORVASPACEMETA *>(calloc(1, sizeof(ORVASPACEMETA)));
    if (p == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    return p;
}
