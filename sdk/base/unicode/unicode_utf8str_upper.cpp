/*
 * Upper-cases UTF-8 text by converting it to UTF-16, changing case there and converting back. The
 * return value is the full byte length without the NUL, even when szDst is too small and is
 * therefore left empty. A caller can thus pass cbDst 0 to learn the length and call again with at
 * least one byte more.
 */
#include <stdlib.h>

#include <memory>

#include <unicode/ustring.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

extern "C" int OLIBCUnicodeUTF8StrUpper(const char *szSrc, char *szDst, int cbDst)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szSrc, -1);
    ORVA_CHECK_ARG_QUIET(0 <= cbDst, -1);
    ORVA_CHECK_ARG_QUIET(0 == cbDst || nullptr != szDst, -1);

    // Empty text is answered before any allocation or locale check.
    if (*szSrc == '\0') {
        UnicodeCopyOut("", 0, szDst, cbDst);
        return 0;
    }

    UChar *pwcSrc = nullptr;
    int32_t cwcSrc = 0;
    if (uint32_t err = UnicodeUTF8ToUTF16(szSrc, &pwcSrc, &cwcSrc); err != 0) {
        ORVA_ERR_SET(err);
        return -1;
    }
    std::unique_ptr<UChar, UnicodeFreeDeleter> guardSrc(pwcSrc);

    // Upper-casing may lengthen the text (U+00DF becomes "SS"); the buffer
    // grows when even 2m+1 units are short.
    const int32_t cwcUpperAlloc = 2 * cwcSrc + 1;
    UChar *pwcUpper = static_cast<UChar *>(malloc(sizeof(UChar) * static_cast<size_t>(cwcUpperAlloc)));
    if (pwcUpper == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Captured by reference because OLIBCUnicodeUTF16StrUpper may move the block; a captured copy
    // of the pointer could be stale and be freed twice.
    orva::ScopeExit freeUpper([&pwcUpper] { free(pwcUpper); });
    const int cwcUpper = OLIBCUnicodeUTF16StrUpper(pwcSrc, &pwcUpper, cwcUpperAlloc);
    if (cwcUpper < 0) {
        return -1;
    }

    // Generous on purpose: UTF-8 needs at most 3 bytes for one UTF-16 unit and 4 for a surrogate
    // pair. Two units get 2 * 6 + 1 = 13 bytes.
    const size_t cbAlloc = 6 * static_cast<size_t>(cwcUpper) + 1;
    // ICU takes the capacity as a 32-bit signed number, so the cast below needs this limit.
    if (cbAlloc > INT32_MAX) {
        ORVA_ERR_SET(ORVA_ERR_ICU);
        return -1;
    }
    std::unique_ptr<char, UnicodeFreeDeleter> pbUtf8(static_cast<char *>(malloc(cbAlloc)));
    if (pbUtf8 == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    UErrorCode st = U_ZERO_ERROR;
    int32_t cbUtf8 = 0;
    u_strToUTF8(pbUtf8.get(), static_cast<int32_t>(cbAlloc), &cbUtf8, pwcUpper, cwcUpper, &st);
    if (U_FAILURE(st)) {
        ORVA_ERR_SET(ORVA_ERR_ICU);
        return -1;
    }
    UnicodeCopyOut(pbUtf8.get(), static_cast<size_t>(cbUtf8), szDst, cbDst);
    return cbUtf8;
}
