/*
 * Turns a text into its MD5 digest, written as 32 lowercase hex digits.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "orva/encoding.h"
#include "orva/errcheck.h"
#include "orva/notify.h"

extern "C" int GetMd5String(const char *szText, char *szOut, int cbOut)
{
    if (szText == nullptr) {
        syslog(LOG_ERR, "%s (%d) Invalid input.", ORVA_SRC, __LINE__);
        return -1;
    }
    if (szOut == nullptr || cbOut < 1) {
        syslog(LOG_ERR, "GetMd5String Failed.");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    uint8_t rgDigest[16];
    // The closing NUL is not hashed, and an empty text is valid input.
    ORVAEncodingMd5(szText, strlen(szText), rgDigest);
    static const char kHex[] = "0123456789abcdef";
    char szHex[33];
    for (int i = 0; i < 16; i++) {
        // High half first: a byte 0xA7 becomes 'a', then '7'.
        szHex[2 * i] = kHex[rgDigest[i] >> 4];
        szHex[2 * i + 1] = kHex[rgDigest[i] & 0x0F];
    }
    szHex[32] = '\0';
    // With cbOut below 33 the digits are cut to fit and the result is still 0.
    snprintf(szOut, static_cast<size_t>(cbOut), "%s", szHex);
    return 0;
}
