/*
 * Copies a counted value into a malloc'd, NUL-terminated string that the caller must free.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_internal.h"

char *UserIValueText(const void *pValue, size_t cbValue)
{
    char *sz = static_cast<char *>(malloc(cbValue + 1));
    if (sz == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // A null pValue with length 0 thus never reaches memcpy.
    if (cbValue > 0) {
        memcpy(sz, pValue, cbValue);
    }
    sz[cbValue] = '\0';
    return sz;
}
