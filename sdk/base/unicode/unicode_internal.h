/* Private helpers of the unicode module. */
#ifndef ORVA_UNICODE_INTERNAL_H
#define ORVA_UNICODE_INTERNAL_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <unicode/ustring.h>

#include "orva/error.h"
#include "orva/unicode.h"

/* Language table: a language code and its code-page ids; ended by a row
 * whose code is NULL. Kind 3 (Mac) is the kind-1 id plus this offset. */
struct UnicodeLanguageRow {
    const char *szCode;
    int idWin;     /* kinds 1 and 4 */
    int idSecond;  /* kind 2 */
};
constexpr int kUnicodeMacIdOffset = 17;
extern const UnicodeLanguageRow g_rgUnicodeLanguageTable[];

/* Converter table: code-page id and ICU converter name; ended by a row whose
 * name is NULL. */
struct UnicodeConverterRow {
    int id;
    const char *szName;
};
extern const UnicodeConverterRow g_rgUnicodeConverterTable[];

/* Locales the library supports; ended by NULL. */
extern const char *const g_rgszUnicodeSupportedLocales[];

/* Converts NUL-terminated UTF-8 into a new heap buffer of 2n+1 units (n the
 * byte length), NUL-terminated. Returns 0 with the buffer (freed by the
 * caller) and its length in units, or the error code to record. */
static inline uint32_t UnicodeUTF8ToUTF16(const char *szSrc, UChar **ppwc, int32_t *pcwc)
{
    *ppwc = nullptr;
    const size_t cb = strlen(szSrc);
    if (cb > (INT32_MAX - 1) / 2) {
        return ORVA_ERR_ICU;  // beyond what ICU's 32-bit lengths can take
    }
    const int32_t cwcAlloc = static_cast<int32_t>(2 * cb + 1);
    UChar *pwc = static_cast<UChar *>(malloc(sizeof(UChar) * static_cast<size_t>(cwcAlloc)));
    if (pwc == nullptr) {
        return ORVA_ERR_OUT_OF_MEMORY;
    }
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8(pwc, cwcAlloc, pcwc, szSrc, -1, &st);
    if (U_FAILURE(st)) {
        free(pwc);
        return ORVA_ERR_ICU;
    }
    *ppwc = pwc;
    return 0;
}

/* The destination rule of the functions with a destination buffer. */
static inline void UnicodeCopyOut(const char *pbResult, size_t cbResult, char *szDst, int cbDst)
{
    if (cbDst <= 0) {
        return;
    }
    if (cbResult < static_cast<size_t>(cbDst)) {
        memcpy(szDst, pbResult, cbResult);
        szDst[cbResult] = '\0';
    } else {
        szDst[0] = '\0';
    }
}

struct UnicodeFreeDeleter {
    void operator()(void *p) const { free(p); }
};

#endif
