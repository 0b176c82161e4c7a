/*
 * Copies a text into a fixed field, cut to fit; cbDst must be at least 1.
 */
#include <string.h>

#include "space_internal.h"

namespace orva::space {

void CopyCut(char *szDst, size_t cbDst, const char *szSrc)
{
    size_t cb = strnlen(szSrc, cbDst - 1);
    memcpy(szDst, szSrc, cb);
    szDst[cb] = '\0';
}

}  // namespace orva::space
