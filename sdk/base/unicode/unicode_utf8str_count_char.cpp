/*
 * Counts Unicode code points in UTF-8 text by way of UTF-16: a surrogate pair counts once, a
 * letter followed by a combining mark counts as two.
 */
#include <stdlib.h>

#include <memory>

#include <unicode/ustring.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

extern "C" int OLIBCUnicodeUTF8StrCountChar(const char *szSrc)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szSrc, -1);
    UChar *pwc = nullptr;
    int32_t cwc = 0;
    if (uint32_t err = UnicodeUTF8ToUTF16(szSrc, &pwc, &cwc); err != 0) {
        ORVA_ERR_SET(err);
        return -1;
    }
    std::unique_ptr<UChar, UnicodeFreeDeleter> guard(pwc);
    return u_countChar32(pwc, cwc);
}
