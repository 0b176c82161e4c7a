/*
 * Turns a stored pass code from Base64 over old scrambled bytes into Base64 over newly encrypted
 * ones. The data runs through Base64 decoding, ORVABufCrypt, ORVABufEncrypt and one-line encoding,
 * and a failed pass skips the rest. *ppszOut is set only when the result is 0.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"
#include "secrets_internal.h"

// The scrambled bytes may hold a 0: every pass goes by the decoded count,
// so a stored value comes back byte for byte.
extern "C" int UpdateEncryptPassCode(const char *szText, int cchText, char **ppszOut)
{
    if (szText == nullptr || ppszOut == nullptr || cchText < 0) {
        return -1;
    }
    size_t cbDecoded = static_cast<size_t>(cchText);
    // Decoded Base64 is never longer than its text, so cchText bytes are enough; the extra one
    // keeps the size above zero for an empty text.
    unsigned char *pDecoded = static_cast<unsigned char *>(calloc(cbDecoded + 1, 1));
    unsigned char rgPlain[769] = {0};
    unsigned char rgScrambled[769] = {0};
    int ret = -1;
    if (pDecoded == nullptr) {
        ORVA_LOG("out of memory");
    } else if (ORVAEncodingBase64Decode(szText, static_cast<size_t>(cchText), pDecoded, &cbDecoded) != 1) {
        ORVA_LOG("Fail to decode the old pass code");
    } else if (cbDecoded >= sizeof(rgPlain)) {
        // 769 decoded bytes or more are refused; 768 still leave one byte of rgPlain free.
        syslog(LOG_ERR, "%s %s(%d): lenDecodePass is not enough!!", ORVA_SRC, "UpdateEncryptPassCode", __LINE__);
    } else {
        size_t cbPlain = sizeof(rgPlain);
        size_t cbScrambled = sizeof(rgScrambled);
        // The encoder's pointer is handed on as it is; neither this function nor UPDTIMySQLPass
        // frees it.
        char *szNew = nullptr;
        if (ORVABufCrypt(pDecoded, cbDecoded, rgPlain, &cbPlain) != 0) {
            ORVA_LOG("Fail to decrypt the old pass code");
        } else if (ORVABufEncrypt(rgPlain, cbPlain, rgScrambled, &cbScrambled) != 0) {
            ORVA_LOG("Fail to encrypt the new pass code");
        } else if ((szNew = SzBase64EncodeOneLine(rgScrambled, cbScrambled)) == nullptr) {
            ORVA_LOG("Fail to encode the new pass code");
        } else {
            *ppszOut = szNew;
            ret = 0;
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateEncryptPassCode", ret);
    explicit_bzero(rgPlain, sizeof(rgPlain));
    explicit_bzero(rgScrambled, sizeof(rgScrambled));
    if (pDecoded != nullptr) {
        // The decoder may have changed cbDecoded, so the wipe goes by the size that was allocated.
        explicit_bzero(pDecoded, static_cast<size_t>(cchText) + 1);
    }
    free(pDecoded);
    return ret;
}
