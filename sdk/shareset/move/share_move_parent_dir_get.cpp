/*
 * Cuts a path at its last slash: "/volume1/docs" gives "/volume1", "/docs" gives an empty string,
 * and a path without a slash is copied whole.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share_move.h"

extern "C" int ShareMoveParentDirGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) {
        return -1;
    }
    const char *pchSlash = strrchr(szPath, '/');
    const size_t cb = pchSlash != nullptr ? static_cast<size_t>(pchSlash - szPath) : strlen(szPath);
    // Equal lengths are refused too, as the terminating null needs a byte.
    if (cb >= static_cast<size_t>(cbBuf)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    memcpy(szBuf, szPath, cb);
    szBuf[cb] = '\0';
    return 0;
}
