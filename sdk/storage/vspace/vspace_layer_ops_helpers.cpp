/*
 * Helpers for walking the layer table, which ends at a row of type 0, and for copying text into a
 * bounded buffer.
 */
#include <string.h>

#include "vspace_internal.h"

namespace orva::vspace {

int RowCount()
{
    int n = 0;
    while (g_rgVSpaceLayerImpl[n].type != 0) {
        n++;
    }
    return n;
}

int RowIndex(uint32_t type)
{
    for (int i = 0; g_rgVSpaceLayerImpl[i].type != 0; i++) {
        if (g_rgVSpaceLayerImpl[i].type == type) {
            return i;
        }
    }
    return -1;
}

void CopyCut(const char *szText, char *szOut, int cbOut)
{
    if (szOut == nullptr || cbOut < 1 || szText == nullptr) {
        return;
    }
    // One byte is kept for the NUL: with cbOut 4, "abcdef" becomes "abc".
    size_t cch = strnlen(szText, static_cast<size_t>(cbOut) - 1);
    memmove(szOut, szText, cch);
    szOut[cch] = '\0';
}

}  // namespace orva::vspace
