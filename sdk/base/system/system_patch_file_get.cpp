/*
 * Hands out the patch file names as fixed 64-byte fields: name i starts at pbBuf + 64 * i.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "system_internal.h"

extern "C" int ORVASystemPatchFileGet(char *pbBuf, size_t cbBuf, int *pnFiles)
{
    if (pbBuf == nullptr || pnFiles == nullptr || cbBuf == 0) {
        ORVA_LOG("parameter cannot be NULL");
        return -1;
    }
    // The table takes 4 * 64 = 256 bytes; a larger buffer stays untouched beyond them.
    memcpy(pbBuf, g_rgszSystemPatchFiles, cbBuf < sizeof(g_rgszSystemPatchFiles) ? cbBuf : sizeof(g_rgszSystemPatchFiles));
    *pnFiles = 4;
    return 0;
}
