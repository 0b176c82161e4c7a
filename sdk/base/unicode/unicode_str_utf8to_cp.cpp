#include <stdlib.h>
#include <string.h>

#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

extern "C" int OLIBCUnicodeStrUTF8ToCP(int idCodePage, const char *szSrc, char *szDst, int cbDst)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szSrc, -1);
    ORVA_CHECK_ARG_QUIET(0 <= cbDst, -1);
    ORVA_CHECK_ARG_QUIET(0 == cbDst || nullptr != szDst, -1);

    if (idCodePage == 0) {  // UTF-8 already
        const size_t cbSrc = strlen(szSrc);
        if (cbSrc > INT32_MAX) {
            ORVA_ERR_SET(ORVA_ERR_ICU);
            return -1;
        }
        UnicodeCopyOut(szSrc, cbSrc, szDst, cbDst);
        return static_cast<int>(cbSrc);
    }

    UConverter *pConverter = OLIBCUnicodeOpenConvertor(idCodePage);
    if (pConverter == nullptr) {
        return -1;
    }
    UChar *pwc = nullptr;
    int32_t cwc = 0;
    if (uint32_t err = UnicodeUTF8ToUTF16(szSrc, &pwc, &cwc); err != 0) {
        ORVA_ERR_SET(err);
        return -1;
    }
    std::unique_ptr<UChar, UnicodeFreeDeleter> guard(pwc);

    // ICU's bound (UCNV_GET_MAX_BYTES_FOR_STRING, computed here without its
    // 32-bit overflow), not just units times the character size: a converter
    // may add bytes of its own, such as the byte-order mark of UTF-16.
    const size_t cbAlloc =
        (static_cast<size_t>(cwc) + 10) * static_cast<size_t>(ucnv_getMaxCharSize(pConverter)) + 1;
    if (cbAlloc > INT32_MAX) {
        ORVA_ERR_SET(ORVA_ERR_ICU);
        return -1;
    }
    std::unique_ptr<char, UnicodeFreeDeleter> pbOut(static_cast<char *>(malloc(cbAlloc)));
    if (pbOut == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    UErrorCode st = U_ZERO_ERROR;
    const int32_t cbOut = ucnv_fromUChars(pConverter, pbOut.get(), static_cast<int32_t>(cbAlloc), pwc, cwc, &st);
    if (U_FAILURE(st)) {
        ORVA_ERR_SET(ORVA_ERR_ICU);
        return -1;
    }
    // Copied by length: a UTF-16 result holds NUL bytes.
    UnicodeCopyOut(pbOut.get(), static_cast<size_t>(cbOut), szDst, cbDst);
    return cbOut;
}
