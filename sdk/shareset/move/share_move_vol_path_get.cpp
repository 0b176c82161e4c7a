/*
 * Takes the part of a path before its second slash: "/volume1/docs" gives "/volume1", while
 * "/volume1" alone is refused.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share_move.h"

extern "C" int ShareMoveVolPathGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) {
        return -1;
    }
    // The search starts at the second character to pass over the leading slash; the empty-string
    // test keeps that start inside the string.
    const char *pchSlash = szPath[0] != '\0' ? strchr(szPath + 1, '/') : nullptr;
    if (pchSlash == nullptr) {
        ORVA_LOG("Bad parameters: %s", szPath);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A cut volume part would name another folder: refused, never cut.
    const int cb = static_cast<int>(pchSlash - szPath);
    if (cb >= cbBuf) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    memcpy(szBuf, szPath, static_cast<size_t>(cb));
    szBuf[cb] = '\0';
    return 0;
}
