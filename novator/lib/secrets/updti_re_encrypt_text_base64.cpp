/*
 * Decodes a Base64 secret, passes it through ORVABufCrypt and encrypts the resulting text anew
 * with OLIBCryptSzEncrypt into the caller's buffer.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "secrets_internal.h"
#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"

int UPDTIReEncryptTextBase64(const char *szOld, char *szNew, size_t cbNew)
{
    if (szOld == nullptr || szNew == nullptr) {
        return -1;
    }
    const size_t cchOld = strlen(szOld);
    size_t cbDecoded = cchOld + 1;
    unsigned char *pDecoded = static_cast<unsigned char *>(calloc(cbDecoded, 1));
    char szPlain[4096] = {0};
    int ret = -1;
    if (pDecoded == nullptr) {
        ORVA_LOG("out of memory");
    } else if (ORVAEncodingBase64Decode(szOld, cchOld, pDecoded, &cbDecoded) != 1) {
        ORVA_LOG("ORVAEncodingBase64Decode failed");
    } else {
        // One trailing 0 byte counts as an encoded terminator, not as data: 17 decoded bytes
        // ending in 0 go on as 16.
        if (cbDecoded > 0 && pDecoded[cbDecoded - 1] == 0) {
            --cbDecoded;
        }
        // The last byte of the zeroed array is held back, so the text stays terminated even when
        // it fills all 4095 bytes.
        size_t cbPlain = sizeof(szPlain) - 1;
        if (ORVABufCrypt(pDecoded, cbDecoded, szPlain, &cbPlain) != 0) {
            ORVA_LOG("ORVABufCrypt failed");
        } else if (memchr(szPlain, 0, cbPlain) != nullptr) {
            ORVA_LOG("the stored password holds a 0 byte: left as it is");
        } else if (OLIBCryptSzEncrypt(szPlain, szNew, cbNew) == nullptr) {
            ORVA_LOG("OLIBCryptSzEncrypt failed");
        } else {
            ret = 0;
        }
    }
    explicit_bzero(szPlain, sizeof(szPlain));
    if (pDecoded != nullptr) {
        // The size is taken from cchOld again, because decoding and trimming have changed
        // cbDecoded.
        explicit_bzero(pDecoded, cchOld + 1);
    }
    free(pDecoded);
    return ret;
}
