/*
 * Copies the text after a path's last '/' into the caller's buffer, so "/volume1/docs" gives
 * "docs".
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share_move.h"

extern "C" int ShareMoveBaseNameGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) {
        return -1;
    }
    const char *pchSlash = strrchr(szPath, '/');
    if (pchSlash == nullptr || pchSlash[1] == '\0') {
        ORVA_LOG("Bad parameters: %s", szPath);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // snprintf returns the untruncated length, so "docs" needs a cbBuf of at least 5.
    if (snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", pchSlash + 1) >= cbBuf) {
        szBuf[0] = '\0';
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    return 0;
}
