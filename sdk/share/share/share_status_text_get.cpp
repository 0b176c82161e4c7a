/*
 * Turns a status into one of four words, cut to fit the buffer and still terminated.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/share.h"

extern "C" int ORVAShareStatusTextGet(uint32_t status, char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(szBuf != nullptr && cbBuf > 0, -1);
    const char *szText = "other";
    if ((status & 0xF) == 0) {
        szText = "normal";
    } else if ((status & ORVA_SHARE_ENC_MOUNTED) != 0) {
        // Among mounted shares, bit 0 picks the word.
        szText = (status & 0x1) != 0 ? "encrypt" : "decrypt";
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", szText);
    return 0;
}
