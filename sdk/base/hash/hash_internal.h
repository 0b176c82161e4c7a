#ifndef ORVA_HASH_INTERNAL_H
#define ORVA_HASH_INTERNAL_H

#include <stdint.h>

#include "orva/hash.h"

/* The first byte of the string area. */
inline char *OLIBCSzHashIData(OLIBSZHASH *pshHash)
{
    return reinterpret_cast<char *>(&pshHash->slot[pshHash->nBuckets]);
}

/* Whether p points into the block (an argument taken from the hash itself). */
inline bool OLIBCSzHashIInBlock(OLIBSZHASH *pshHash, const void *p)
{
    const char *pc = static_cast<const char *>(p);
    return pc >= reinterpret_cast<const char *>(pshHash) && pc < OLIBCSzHashIData(pshHash) + pshHash->cbData;
}

/* The bucket of a key: the sum of its bytes read as big-endian 32-bit words
 * (the last one padded with zero bytes), modulo nBuckets. The same on every
 * build, so key order is too. */
uint32_t OLIBCSzHashIIndex(const char *szKey, int32_t nBuckets);

/* The slot holding szKey, or -1. */
int OLIBCSzHashILookup(const OLIBSZHASH *pshHash, const char *szKey);

/* The slot that holds szKey or should take it; -1 when none is free. */
int OLIBCSzHashIFindSlot(const OLIBSZHASH *pshHash, const char *szKey);

/* Copies cbStr bytes to pFree; returns the copy. */
char *OLIBCSzHashIStore(OLIBSZHASH *pshHash, const char *szText, size_t cbStr);

/* Whether storing cbNeed more bytes needs a rebuild first: when fewer than a
 * quarter of the slots are free of keys, or the free string bytes do not
 * exceed cbNeed. Gives the new shape. */
bool OLIBCSzHashIRebuildDue(const OLIBSZHASH *pshHash, int64_t cbNeed, int64_t *pnBuckets, int64_t *pcbData);
/* A new block of that shape holding every key of the old one (slot order;
 * tombstones and dead texts dropped); the old block is freed. NULL (0x0200)
 * leaves the old block untouched. */
OLIBSZHASH *OLIBCSzHashIRebuild(OLIBSZHASH *pshHash, int64_t nBuckets, int64_t cbData);

#endif
