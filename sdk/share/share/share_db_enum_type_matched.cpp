/*
 * Tests a share against a mask of types, using its path prefix and its encryption bits. The bits
 * in the mask are alternatives, so the first that fits gives 0.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share.h"

extern "C" int ORVAShareDBEnumTypeMatched(const ORVASHARE *pShare, int mask)
{
    // A bad argument gives the same -1 as a share that fits none of the types asked for.
    ORVA_CHECK_ARG_QUIET(pShare != nullptr && pShare->szPath != nullptr && mask >= 1 && mask <= 0x307, -1);
    const bool fUsb = strncmp(pShare->szPath, "/volumeUSB", 10) == 0;
    const bool fSata = strncmp(pShare->szPath, "/volumeSATA", 11) == 0;
    const uint32_t enc = pShare->status & ORVA_SHARE_ENC_MASK;
    if ((mask & ORVA_SHARE_TYPE_USB) != 0 && fUsb) {
        return 0;
    }
    if ((mask & ORVA_SHARE_TYPE_SATA) != 0 && fSata) {
        return 0;
    }
    if ((mask & ORVA_SHARE_TYPE_INTERNAL) != 0 && !fUsb && !fSata && (pShare->status & ORVA_SHARE_ENC_MOUNTED) == 0) {
        return 0;
    }
    if ((mask & ORVA_SHARE_TYPE_LOCKED) != 0 && enc == ORVA_SHARE_ENC_LOCKED) {
        return 0;
    }
    if ((mask & ORVA_SHARE_TYPE_MOUNTED) != 0 && enc == ORVA_SHARE_ENC_MOUNTED) {
        return 0;
    }
    return -1;
}
