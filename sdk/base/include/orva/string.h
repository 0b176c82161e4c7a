/* String helpers on 8-bit C strings: trimming, splitting into string lists,
 * colon escaping, replacing, lower-casing, joining and formatting into
 * growing heap buffers. */
#ifndef ORVA_STRING_H
#define ORVA_STRING_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Formatting failed (vsnprintf gave a negative result). */
#define ORVA_ERR_FORMAT 0x3100

/* Errors recorded: 0x0D00 bad argument, 0x0100 output too small, 0x0200 no
 * memory, 0x3100 formatting failed. */

/* Drops leading and trailing blanks, tabs, line feeds and carriage returns,
 * then one pair of enclosing double quotes. In place when szOut is NULL or
 * szText; otherwise into szOut, which must hold the result and must not
 * begin inside the text after its first character. Length, or -1. */
int OLIBCStrTrimSpace(char *szText, char *szOut);

/* The next non-empty token of the writable text at *pszCursor, cut in place
 * (the cursor moves past it); NULL when none is left or on a NULL argument. */
char *OLIBCStrSepNonEmpty(char **pszCursor, const char *szDelim);

/* Colon escaping for colon-separated records: ":" becomes ";," and ";"
 * becomes ";;". szDst is a different buffer of cbDst bytes (size it
 * 2 * strlen(szSrc) + 1). Length written, or -1 (0x0100 when it does not fit;
 * szDst is then ""). */
int OLIBCStrEncodeColon(const char *szSrc, char *szDst, size_t cbDst);
/* The reverse; a ";" followed by anything else ends the text there. The
 * source must fit into cbDst - 1 bytes. Length written, or -1. */
int OLIBCStrDecodeColon(const char *szSrc, char *szDst, size_t cbDst);

/* Replaces the first occurrence of szPattern. Into szOut (cbOut bytes) when
 * given, else in szText itself (a buffer of cbOut bytes). 1 when replaced,
 * 0 when the pattern does not occur (nothing written), -1 on failure (0x0100
 * when the result could not fit, checked before searching). */
int OLIBCStrReplace(char *szText, const char *szPattern, const char *szReplace, char *szOut, size_t cbOut);
/* OLIBCStrReplace with an empty replacement. */
int OLIBCStrRemove(char *szText, const char *szPattern, char *szOut, size_t cbOut);

/* Lower-cases through the C library's table, into szOut (cbOut bytes, at
 * least strlen(szText) + 1) or in place when szOut is NULL. The result
 * text, or NULL. */
char *OLIBCStrCaseLower(char *szText, char *szOut, size_t cbOut);

/* Joins the non-NULL items of rgszItems[0..nItems-1] with szSep into the
 * heap buffer *pszOut of *pcbOut bytes (NULL: a new one), growing it as
 * needed; *pszOut and *pcbOut are updated. On failure the buffer may have
 * been released: *pszOut is then NULL and *pcbOut 0. 0, or -1. */
int OLIBStrJoin(const char *const *rgszItems, int nItems, const char *szSep, char **pszOut, size_t *pcbOut);

/* A new heap string formatted printf-style (free it with OLIBCStrFree), or
 * NULL. */
char *OLIBCStrAllocPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Formats into the heap buffer szBuf of *pcbAlloc bytes (NULL: a new one),
 * reallocating it when needed; stores the size in *pcbAlloc and the length
 * in *pcchOut when given. The buffer holding the text, or NULL: after a
 * formatting or memory failure szBuf has been released. */
char *OLIBCStrSetPrintf(char *szBuf, size_t *pcbAlloc, int *pcchOut, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void OLIBCStrFree(char *sz);

#ifdef __cplusplus
}
#endif

#endif
