#ifndef ORVA_LIST_INTERNAL_H
#define ORVA_LIST_INTERNAL_H

#include <stdint.h>
#include <string.h>

#include "orva/list.h"
#include "orva/unicode.h"

/* One past the block's last byte. */
inline char *OLIBCSzListIEnd(const OLIBSZLIST *pslList)
{
    return (char *)pslList + pslList->cbTotal;
}

/* Whether p points into the block (an argument taken from the list itself). */
inline bool OLIBCSzListIInBlock(const OLIBSZLIST *pslList, const void *p)
{
    const char *pc = static_cast<const char *>(p);
    return pc >= (const char *)pslList && pc < OLIBCSzListIEnd(pslList);
}

/* Whether the mode orders by the case-ignoring comparison. */
inline bool OLIBCSzListICaseMode(int mode)
{
    return (mode & OLIB_LIST_SORT_STR) == 0 && (mode & OLIB_LIST_SORT_CASE) != 0;
}

/* -1, 0 or 1 by strcmp, or by OLIBCUnicodeUTF8StrCaseCmp when fIgnoreCase
 * (which answers -2 when it cannot compare). */
inline int OLIBCSzListICompare(const char *szA, const char *szB, bool fIgnoreCase)
{
    if (fIgnoreCase) {
        return OLIBCUnicodeUTF8StrCaseCmp(szA, szB);
    }
    // strcmp may answer any negative value, -2 included, which the searches
    // would read as a failed comparison.
    int r = strcmp(szA, szB);
    return (r > 0) - (r < 0);
}

/* Bytes a string of cbStr bytes (with its NUL) may take in the string area:
 * an empty string must not land on the hole marker, so it may take two. */
inline int64_t OLIBCSzListIStrRoom(size_t cbStr)
{
    return static_cast<int64_t>(cbStr) + (cbStr == 1 ? 1 : 0);
}

/* Copies cbStr bytes below pStrTop and moves pStrTop down; returns the copy.
 * cbFree is the caller's to lower, by *pcbUsed. The room must be there. */
char *OLIBCSzListIStore(OLIBSZLIST *pslList, const char *szText, size_t cbStr, int32_t *pcbUsed);

/* Grows *ppslList (doubling) until cbFree holds cbNeed. When it must grow and
 * *pszText points into the block, the text is first copied to a heap buffer
 * returned in *pszCopy (the caller frees it) and *pszText points at it.
 * 0, or -1 with 0x0200 (the list unchanged). */
int OLIBCSzListIReserve(OLIBSZLIST **ppslList, int64_t cbNeed, const char **pszText, char **pszCopy);

/* Moves the item at index to its place in the list's sort order (the other
 * items being in order); returns its new index. */
int OLIBCSzListIReposition(OLIBSZLIST *pslList, int index);

/* Sorts the items (holes included) by the mode's comparison. */
void OLIBCSzListIQSort(OLIBSZLIST *pslList, int mode);

#endif
