/*
 * Compares two UTF-8 strings without regard to case: each is converted to UTF-16, upper-cased and
 * then ordered by the shared collator. The result is -1, 0 or 1, while -2 means failure, so
 * callers cannot take every negative value as "less".
 */
#include <stdlib.h>

#include <memory>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

namespace {

using UniqueUChars = std::unique_ptr<UChar, UnicodeFreeDeleter>;

// The upper-cased UTF-16 form of szText and its length in units; -1 with the
// error recorded.
int32_t UpperUTF16(const char *szText, UniqueUChars *ppwcUpper)
{
    UChar *pwcSrc = nullptr;
    int32_t cwcSrc = 0;
    if (uint32_t err = UnicodeUTF8ToUTF16(szText, &pwcSrc, &cwcSrc); err != 0) {
        ORVA_ERR_SET(err);
        return -1;
    }
    UniqueUChars guardSrc(pwcSrc);
    // One unit such as U+00DF gets 3 units, enough for "SS" and its NUL. UnicodeUTF8ToUTF16 limits
    // the byte length to (INT32_MAX - 1) / 2 and units never outnumber bytes, so this cannot
    // overflow.
    const int32_t cwcAlloc = 2 * cwcSrc + 1;
    UChar *pwcUpper = static_cast<UChar *>(malloc(sizeof(UChar) * static_cast<size_t>(cwcAlloc)));
    if (pwcUpper == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int cwcUpper = OLIBCUnicodeUTF16StrUpper(pwcSrc, &pwcUpper, cwcAlloc);
    // Ownership is taken only after the call, which may have replaced the block through realloc.
    // On failure the pointer is still valid and is freed by its new owner.
    ppwcUpper->reset(pwcUpper);
    return cwcUpper;
}

}  // namespace

extern "C" int OLIBCUnicodeUTF8StrCaseCmp(const char *sz1, const char *sz2)
{
    ORVA_CHECK_ARG_QUIET(nullptr != sz1, -2);
    ORVA_CHECK_ARG_QUIET(nullptr != sz2, -2);
    UCollator *pCollator = OLIBCUnicodeOpenCollator();
    if (pCollator == nullptr) {
        return -2;
    }
    UniqueUChars pwc1, pwc2;
    const int32_t cwc1 = UpperUTF16(sz1, &pwc1);
    // The helper's -1 must become -2 here, since -1 is a valid ordering.
    if (cwc1 < 0) {
        return -2;
    }
    const int32_t cwc2 = UpperUTF16(sz2, &pwc2);
    if (cwc2 < 0) {
        return -2;
    }
    switch (ucol_strcoll(pCollator, pwc1.get(), cwc1, pwc2.get(), cwc2)) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}
