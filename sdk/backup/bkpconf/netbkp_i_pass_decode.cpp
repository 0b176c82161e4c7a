/*
 * Turns a stored password into plain text by undoing Base64, where it applies, and then
 * decrypting. The result is a heap string the caller owns; null input, lack of memory or a failed
 * decryption gives null.
 */
#include <stdlib.h>
#include <string.h>

#include "bkpconf_internal.h"
#include "orva/crypt.h"
#include "orva/encoding.h"

extern "C" char *NetBkpIPassDecode(const char *szStored)
{
    if (szStored == nullptr) {
        return nullptr;
    }
    size_t cbStored = strlen(szStored);
    // Base64 text never decodes to more bytes than it has, as 8 characters give at most 6, so the
    // stored length bounds the decoded buffer.
    char *szPlain = static_cast<char *>(calloc(cbStored + 1, 1));
    uint8_t *pDecoded = static_cast<uint8_t *>(calloc(cbStored + 1, 1));
    if (szPlain == nullptr || pDecoded == nullptr) {
        free(szPlain);
        free(pDecoded);
        return nullptr;
    }
    size_t cbDecoded = cbStored + 1;
    const void *pIn = pDecoded;
    size_t cbIn = 0;
    if (ORVAEncodingBase64Decode(szStored, cbStored, pDecoded, &cbDecoded) == 1) {
        cbIn = cbDecoded;
    } else {
        // Not Base64 as a whole: the stored bytes themselves are scrambled.
        pIn = szStored;
        cbIn = cbStored;
    }
    size_t cbPlain = cbStored + 1;
    // With no input bytes decryption is skipped and the zeroed buffer is returned as "".
    bool fOk = cbIn == 0 || ORVABufDecrypt(pIn, cbIn, szPlain, &cbPlain) == 0;
    szPlain[cbStored] = '\0';
    // explicit_bzero is used because a plain memset just before free may be optimised away.
    explicit_bzero(pDecoded, cbStored + 1);
    free(pDecoded);
    if (!fOk) {
        explicit_bzero(szPlain, cbStored + 1);
        free(szPlain);
        return nullptr;
    }
    return szPlain;
}
