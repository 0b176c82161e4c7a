/* The string list (OLIBSZLIST). */
#ifndef ORVA_LIST_H
#define ORVA_LIST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One heap block: this header, the item array growing upwards behind it, and
 * the strings packed downwards from the end of the block, each with its NUL.
 * Callers may read nItem and item[] directly and may set sortMode to 0 on a
 * list they own. An item equal to pEmpty is a hole (reads as "", skipped by
 * the searches). Item pointers stay valid until the next call that may move
 * the block; such calls take the address of the list pointer. */
typedef struct {
    int32_t cbTotal;    /* bytes of the whole block, at least 512 */
    int32_t nItem;      /* number of items */
    int32_t cbFree;     /* bytes between the end of item[] and pStrTop */
    int32_t sortMode;   /* OLIB_LIST_SORT_NONE, _STR or _CASE */
    char *pStrTop;      /* lowest byte of the string area (block end when empty) */
    char *pEmpty;       /* the NUL at the block's last byte: the hole marker */
    char *item[];
} OLIBSZLIST;

#define OLIB_LIST_SORT_NONE 0   /* unsorted */
#define OLIB_LIST_SORT_STR  1   /* sorted by byte order (strcmp) */
#define OLIB_LIST_SORT_CASE 16  /* sorted ignoring case (OLIBCUnicodeUTF8StrCaseCmp) */

/* OLIBCSzListOr: give the union as a new list, leaving the first unchanged. */
#define OLIB_LIST_OR_NEW 0x1000

/* Bytes of the header, and of each item (its pointer): an empty list has
 * cbFree = cbTotal - OLIB_LIST_HDR_SIZE, a pushed string of length n costs
 * n + 1 + OLIB_LIST_ITEM_SIZE. */
#define OLIB_LIST_HDR_SIZE  ((int32_t)sizeof(OLIBSZLIST))
#define OLIB_LIST_ITEM_SIZE ((int32_t)sizeof(char *))
#define OLIB_LIST_MIN_SIZE  512

/* The packed form (OLIBCListDBPack): cbTotal bytes, all fields 32-bit
 * big-endian, pointers as offsets from the block's start: cbTotal, nItem,
 * cbFree, sortMode, string-area offset, empty-string offset (cbTotal - 1),
 * then nItem string offsets; the strings keep their offsets. */
#define OLIB_LIST_PACKED_HDR_SIZE  24
#define OLIB_LIST_PACKED_ITEM_SIZE 4

/* Errors: 0x0D00 bad argument, 0x0200 no memory (the list is then unchanged). */

/* A new empty unsorted list of max(cbSize, 512) bytes; NULL (0x0200). */
OLIBSZLIST *OLIBCSzListAlloc(int cbSize);
void OLIBCSzListFree(OLIBSZLIST *pslList);
/* Empties the list in place, keeping its block and sort mode. */
void OLIBCSzListReset(OLIBSZLIST *pslList);

/* Add a copy of szText; the block may be replaced by one of twice the size
 * (*ppslList is updated). On a sorted list the text goes to its place in the
 * order (before an equal item) and the index is ignored; on an unsorted list
 * Push adds at the end, PushFront at 0, Insert at index (an index beyond the
 * end fills the gap with holes). Result: the new item's index, or -1. */
int OLIBCSzListPush(OLIBSZLIST **ppslList, const char *szText);
int OLIBCSzListPushFront(OLIBSZLIST **ppslList, const char *szText);
int OLIBCSzListInsert(OLIBSZLIST **ppslList, int index, const char *szText);

/* The string at index; NULL (0x0D00) for a null list or an index out of range. */
const char *OLIBCSzListGet(const OLIBSZLIST *pslList, int index);
/* Index of an item equal to szText (strcmp), or -1; a list sorted ignoring
 * case is refused (0x0D00). Binary search on a byte-sorted list. */
int OLIBCSzListFind(const OLIBSZLIST *pslList, const char *szText);
/* Index of an item equal to szText ignoring case, or -1; a byte-sorted list
 * is refused (0x0D00). Binary search on a list sorted ignoring case. */
int OLIBCSzListCaseFind(const OLIBSZLIST *pslList, const char *szText);
/* Binary search of items lo..hi: the index when found, else the one's
 * complement of the insertion point. */
int OLIBCSzListBinarySearch(const OLIBSZLIST *pslList, int hi, int lo, const char *szText, int fIgnoreCase);

/* Remove an item; its text stays in the block until the block is rebuilt, so
 * the returned pointer stays readable until the next change. NULL (0x0D00). */
char *OLIBCSzListRemove(OLIBSZLIST *pslList, int index);
char *OLIBCSzListRemoveFirst(OLIBSZLIST *pslList);
char *OLIBCSzListRemoveLast(OLIBSZLIST *pslList);

/* Replace the item at index by a copy of szText; a sorted list stays sorted.
 * Result: the index at which the text now stands, or -1. */
int OLIBCSzListSet(OLIBSZLIST **ppslList, int index, const char *szText);

/* Record the sort mode (0, 1 or 16); a list that is not yet sorted in that
 * order loses its holes and is sorted. Mode 0 keeps the order. */
void OLIBCSzListSort(OLIBSZLIST *pslList, int mode);
/* Remove the holes, keeping the order of the other items. */
void OLIBCSzListCompact(OLIBSZLIST *pslList);

/* The union of *ppslList and pslOther. Flag 0: *ppslList itself, grown in
 * place (*ppslList is updated when the block moves); OLIB_LIST_OR_NEW: a new
 * list the caller frees, both inputs unchanged. The lists must be sorted the
 * same way or one of them unsorted. NULL on failure. */
OLIBSZLIST *OLIBCSzListOr(OLIBSZLIST **ppslList, const OLIBSZLIST *pslOther, int flag);

/* A block of twice the size holding the same items; the old block is freed.
 * NULL (0x0200) leaves the old block valid. */
OLIBSZLIST *OLIBCSzListExpand(OLIBSZLIST *pslList);

/* The packed form of a list (cbSize must be its cbTotal), a new heap block of
 * cbSize bytes; NULL (0x0D00, 0x0200). */
void *OLIBCListDBPack(const OLIBSZLIST *pslList, size_t cbSize);
/* A new list from a packed block of cbSize bytes; a block whose header,
 * items or offsets do not fit its size is refused (0x0D00); NULL (0x0200). */
OLIBSZLIST *OLIBCListDBUnpack(const void *pData, size_t cbSize);

#ifdef __cplusplus
}
#endif

#endif
