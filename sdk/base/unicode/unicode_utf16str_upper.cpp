#include <stdlib.h>

#include <unicode/ustring.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

extern "C" int OLIBCUnicodeUTF16StrUpper(const UChar *pwcSrc, UChar **ppwcDst, int cwcDst)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pwcSrc, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != ppwcDst, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != *ppwcDst, -1);
    ORVA_CHECK_ARG_QUIET(0 < cwcDst, -1);

    const char *szLocale = nullptr;
    if (OLIBCUnicodeGetLocale(0, &szLocale) < 0) {
        return -1;
    }
    UErrorCode st = U_ZERO_ERROR;
    int32_t cwc = u_strToUpper(*ppwcDst, cwcDst, pwcSrc, -1, szLocale, &st);
    // A result that fills the buffer exactly comes back with a warning and
    // without its NUL: grow for the NUL as for a result that did not fit.
    if (U_SUCCESS(st) && st != U_STRING_NOT_TERMINATED_WARNING) {
        return cwc;
    }
    if ((U_FAILURE(st) && cwc < cwcDst) || cwc >= INT32_MAX) {
        ORVA_ERR_SET(ORVA_ERR_ICU);
        return -1;
    }
    // On failure the caller keeps the old block, so *ppwcDst stays valid.
    UChar *pwcNew = static_cast<UChar *>(realloc(*ppwcDst, sizeof(UChar) * (static_cast<size_t>(cwc) + 1)));
    if (pwcNew == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *ppwcDst = pwcNew;
    st = U_ZERO_ERROR;
    cwc = u_strToUpper(*ppwcDst, cwc + 1, pwcSrc, -1, szLocale, &st);
    if (U_FAILURE(st) || st == U_STRING_NOT_TERMINATED_WARNING) {
        ORVA_ERR_SET(ORVA_ERR_ICU);
        return -1;
    }
    return cwc;
}
