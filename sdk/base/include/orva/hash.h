/* The string hash (OLIBSZHASH). */
#ifndef ORVA_HASH_H
#define ORVA_HASH_H

#include <stddef.h>
#include <stdint.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A slot: empty (both null), in use (szKey set) or a tombstone (szKey null,
 * szValue set: what removing a key leaves). */
typedef struct {
    char *szKey;
    char *szValue;
} OLIBSZHASHSLOT;

/* One heap block: this header, nBuckets slots, then the string area of
 * cbData bytes into which keys and values are copied upwards from its start.
 * Open addressing with linear probing; the block is rebuilt larger when it
 * fills, so setters take the address of the hash pointer. Strings handed out
 * stay valid until the next change of the hash. */
typedef struct {
    int32_t cbData;     /* bytes of the string area */
    int32_t cbFree;     /* bytes of the string area not yet used */
    int32_t nBuckets;   /* number of slots */
    int32_t nUsed;      /* number of keys held */
    char *pFree;        /* next free byte of the string area */
    OLIBSZHASHSLOT slot[];
} OLIBSZHASH;

#define OLIB_HASH_BUCKETS  31
#define OLIB_HASH_MIN_DATA 512
/* Bytes of a hash block of that shape. */
#define OLIB_HASH_SIZE(nBuckets, cbData) \
    (sizeof(OLIBSZHASH) + sizeof(OLIBSZHASHSLOT) * (size_t)(nBuckets) + (size_t)(cbData))

/* A new empty hash of 31 slots and max(cbData, 512) bytes of string area;
 * NULL (0x0200). */
OLIBSZHASH *OLIBCSzHashAlloc(int cbData);
/* A new empty hash of exactly that shape; NULL (0x0200; 0x0D00 for a slot
 * count below 1 or a negative size). */
OLIBSZHASH *OLIBCSzHashAllocator(int nBuckets, int cbData);
void OLIBCSzHashFree(OLIBSZHASH *pshHash);

/* The value of szKey, or NULL when absent or for a null argument. */
const char *OLIBCSzHashGetValue(const OLIBSZHASH *pshHash, const char *szKey);
/* Store copies of szKey and szValue, replacing the value of an existing key;
 * the block may be rebuilt (*ppshHash is updated). The key's slot index, or
 * -1 (nothing recorded for a null argument; 0x0200 for memory, the hash then
 * unchanged). */
int OLIBCSzHashSetValue(OLIBSZHASH **ppshHash, const char *szKey, const char *szValue);
/* Remove szKey; its former value pointer (readable until the next change),
 * or NULL when absent. */
const char *OLIBCSzHashRemoveKey(OLIBSZHASH *pshHash, const char *szKey);
/* Remove every key in place; the whole string area is free again. */
void OLIBCSzHashReset(OLIBSZHASH *pshHash);
/* The number of keys, pushing each (in slot order) onto *ppslKeys when
 * ppslKeys is not null; -1 for a null hash or a failing push. */
int OLIBCSzHashEnumKey(const OLIBSZHASH *pshHash, OLIBSZLIST **ppslKeys);

#ifdef __cplusplus
}
#endif

#endif
