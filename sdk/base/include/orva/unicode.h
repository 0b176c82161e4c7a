/* Unicode and code pages: upper-casing, case-insensitive comparison,
 * character counts and conversion of UTF-8 into the legacy code pages,
 * all done by ICU in its root locale. */
#ifndef ORVA_UNICODE_H
#define ORVA_UNICODE_H

#include <stddef.h>
#include <stdint.h>

#include <unicode/umachine.h> /* UChar */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct UConverter UConverter;
typedef struct UCollator UCollator;

/* An ICU conversion or case mapping failed. */
#define ORVA_ERR_ICU 0x8000

/* Code-page ids are the rows 0..ORVA_CODEPAGE_ID_MAX of the converter table. */
#define ORVA_CODEPAGE_ID_MAX 35

/* Code-page kinds of OLIBCUnicodeCodePageValueParse. */
#define ORVA_CODEPAGE_KIND_WIN          1 /* setting "codepage" */
#define ORVA_CODEPAGE_KIND_SECOND       2
#define ORVA_CODEPAGE_KIND_MAC          3
#define ORVA_CODEPAGE_KIND_MEDIASERVICE 4 /* setting "codepage_mediaservice" */

/* Functions with a destination buffer: when cbDst > 0 and the result is
 * shorter than cbDst, it is copied with its NUL; when it does not fit the
 * destination becomes "" and the full length is still returned; cbDst 0
 * writes nothing (a size query, szDst may then be NULL). Lengths count bytes
 * without the NUL; -1 on failure. */
int OLIBCUnicodeUTF8StrUpper(const char *szSrc, char *szDst, int cbDst);
int OLIBCUnicodeStrUTF8ToCP(int idCodePage, const char *szSrc, char *szDst, int cbDst);

/* -1, 0 or 1 as sz1 collates before, with or after sz2 ignoring case
 * (the root locale's collator); -2 on failure. */
int OLIBCUnicodeUTF8StrCaseCmp(const char *sz1, const char *sz2);
/* Number of code points; -1 on failure. */
int OLIBCUnicodeUTF8StrCountChar(const char *szSrc);

/* The code-page id of a language code ("enu", "jpn", ...; any case) for a
 * kind above; -1 when the language is unknown or on a bad argument. */
int OLIBCUnicodeCodePageValueParse(int kind, const char *szLang);
/* The process-wide converter of a code-page id, opened on first use and
 * never closed (the caller must not close it); NULL on failure. */
UConverter *OLIBCUnicodeOpenConvertor(int idCodePage);
/* The ICU converter name of a code-page id; NULL when it has no row. */
const char *OLIBCUnicodeConverterNameGet(int idCodePage);
/* The process-wide collator of the system locale; NULL on failure. */
UCollator *OLIBCUnicodeOpenCollator(void);
/* Upper-cases the NUL-terminated pwcSrc into the heap buffer *ppwcDst of
 * cwcDst units, growing it with realloc (the new address is stored through
 * ppwcDst) when the result and its NUL do not fit; the result is always
 * NUL-terminated. pwcSrc must not lie in *ppwcDst. Returns the length in
 * units; -1 on failure (the buffer then still belongs to the caller). */
int OLIBCUnicodeUTF16StrUpper(const UChar *pwcSrc, UChar **ppwcDst, int cwcDst);
/* Hands out the system locale name ("", ICU's root locale): 1 when it is a
 * supported locale, else -1. fRecheck 0 trusts an earlier check. */
int OLIBCUnicodeGetLocale(int fRecheck, const char **pszLocale);

#ifdef __cplusplus
}
#endif

#endif
