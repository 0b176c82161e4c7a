/*
 * Moves one key of one section from an old scrambled form to the Base64 text that
 * OLIBCryptSzEncrypt gives. The section is read whole into a hash, and IsCurrentForm decides
 * whether the value still needs work. If so, it is unscrambled, encrypted anew, put back into the
 * hash, and the whole section is written out. A value found in the current form is left alone, so
 * a second run rewrites nothing. A section that gives no keys and a missing key both count as
 * success.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "secrets_internal.h"

namespace {

const char *ErrFile()
{
    const char *szFile = OLIBCErrGetFile();
    return szFile != nullptr ? szFile : "(null)";
}

// A value already in the current form: whole Base64 whose plain text holds
// no control byte. A raw scrambled value is taken for it only by chance of
// its bytes all being Base64 letters and unscrambling to printable text.
bool IsCurrentForm(const char *szValue, size_t cch)
{
    if (cch == 0 || cch % 4 != 0) {
        return false;
    }
    // Four Base64 letters stand for three bytes, with one byte more for the ending 0: a value of 8
    // letters needs 8 / 4 * 3 + 1 = 7.
    size_t cbPlain = cch / 4 * 3 + 1;
    char *szPlain = static_cast<char *>(calloc(cbPlain, 1));
    if (szPlain == nullptr) {
        return false;
    }
    bool fCurrent = OLIBCryptSzDecrypt(szValue, szPlain, cbPlain) != nullptr;
    // A failed decryption skips the loop. The cast matters where char is signed: a byte of 0x80 or
    // more, as in UTF-8 text, would be negative and be taken for a control byte.
    for (const char *p = szPlain; fCurrent && *p != '\0'; ++p) {
        fCurrent = static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F;
    }
    explicit_bzero(szPlain, cbPlain);
    free(szPlain);
    return fCurrent;
}

}  // namespace

extern "C" int StrCryptUpdateFileSecKey(const char *szFile, const char *szSec, const char *szKey)
{
    ORVA_CHECK_ARG(((void *)0) != szFile, 0);
    ORVA_CHECK_ARG(((void *)0) != szSec, 0);
    ORVA_CHECK_ARG(NULL != szKey, 0);

    OLIBSZHASH *pshSec = OLIBCSzHashAlloc(1024);
    if (pshSec == nullptr) {
        return -1;
    }
    int ret = 0;
    // Declared ahead of the branches so that the one cleanup at the end serves every path; free()
    // takes a null pointer.
    char *szPlain = nullptr;
    char *szNew = nullptr;
    size_t cbPlain = 0;
    const char *szValue = nullptr;
    if (OLIBCFileGetSection(szFile, szSec, &pshSec) <= 0) {
        // Nothing to convert is no failure: ret stays 0, and the error state is reset so that it
        // does not outlive this call.
        OLIBCErrSet(0);
    } else if ((szValue = OLIBCSzHashGetValue(pshSec, szKey)) != nullptr && !IsCurrentForm(szValue, strlen(szValue))) {
        const size_t n = strlen(szValue);
        cbPlain = n + 1;
        // Room for the Base64 of n + 1 bytes, rounded up to groups of three, and an ending 0: n =
        // 8 gives 11 / 3 * 4 + 1 = 13.
        const size_t cbNew = (n + 1 + 2) / 3 * 4 + 1;
        szPlain = static_cast<char *>(calloc(cbPlain, 1));
        szNew = static_cast<char *>(calloc(cbNew, 1));
        size_t cbOut = cbPlain;
        if (szPlain == nullptr || szNew == nullptr) {
            ORVA_LOG("out of memory");
            ret = -1;
        } else if (ORVABufCrypt(szValue, n, szPlain, &cbOut) != 0) {
            ORVA_LOG("decrypt old field in [%s][%s][%s] failed[0x%04X %s:%d]", szFile, szSec, szKey, OLIBCErrGet(),
                     ErrFile(), OLIBCErrGetLine());
            ret = -1;
        } else if (OLIBCryptSzEncrypt(szPlain, szNew, cbNew) == nullptr) {
            ORVA_LOG("encrypt new value in [%s][%s][%s] failed, [0x%04X %s:%d]", szFile, szSec, szKey, OLIBCErrGet(),
                     ErrFile(), OLIBCErrGetLine());
            ret = -1;
        } else if (OLIBCSzHashSetValue(&pshSec, szKey, szNew) < 0) {
            ORVA_LOG("set key for [%s][%s][%s] failed! [0x%04X %s:%d]", szFile, szSec, szKey, OLIBCErrGet(), ErrFile(),
                     OLIBCErrGetLine());
            ret = -1;
        } else if (OLIBCFileSetSection(szFile, szSec, nullptr, pshSec, nullptr) < 0) {
            ORVA_LOG("save conf [%s][%s][%s] failed! [0x%04X %s:%d]", szFile, szSec, szKey, OLIBCErrGet(), ErrFile(),
                     OLIBCErrGetLine());
            ret = -1;
        }
        // Wiped in here because cbNew ends with this block; cbPlain lives outside it, so szPlain
        // can wait for the common cleanup.
        if (szNew != nullptr) {
            explicit_bzero(szNew, cbNew);
        }
    }
    if (szPlain != nullptr) {
        explicit_bzero(szPlain, cbPlain);
    }
    free(szPlain);
    free(szNew);
    OLIBCSzHashFree(pshSec);
    return ret;
}
