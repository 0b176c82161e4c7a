/* SSD caches: the records exchanged with the flash-cache library (a shared
 * object outside this system, "/lib/liborvaflashcache.so", opened by path
 * for each operation), the signatures of the symbols looked up in it, and
 * the lookups of a cache's SSD space.
 *
 * The records are this system's natural layout; the library and whatever
 * stands in for it include this header. */
#ifndef ORVA_FLASHCACHE_H
#define ORVA_FLASHCACHE_H

#include <stdint.h>

#include "orva/space.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_FLASHCACHE_LIB "/lib/liborvaflashcache.so"

/* Key modes: which field of the key selects. */
#define ORVA_FLASHCACHE_KEY_RAID_UUID  2  /* szUuidOrDevice holds the cached space's RAID uuid */
#define ORVA_FLASHCACHE_KEY_REFERENCE  5  /* szReference holds the cached space's reference */
#define ORVA_FLASHCACHE_KEY_DEVICE     6  /* szUuidOrDevice holds a cache device or cached space path */

typedef struct {
    uint32_t mode;             /* ORVA_FLASHCACHE_KEY_* */
    uint32_t zero1;
    uint32_t zero2;
    char *szUuidOrDevice;
    char *szReference;
} ORVAFLASHCACHEKEY;

/* One stored configuration, owned by the library; a configuration set is
 * a list of them. The strings are separate heap blocks: this system frees
 * szRaidUuid and szReference and puts heap copies (malloc) in their place
 * before storing the record back. */
typedef struct _tag_ORVAFLASHCACHECONF {
    char *szSsdUuid;           /* uuid of the cache's SSD space */
    char *szSsdPath;           /* path of the cache's SSD space */
    char *szRaidUuid;          /* uuid of the cached space */
    char *szDevice;            /* path of the cached device */
    char *szReference;         /* reference of the cached space */
    uint8_t settings[16];      /* cache settings, only copied here */
    struct _tag_ORVAFLASHCACHECONF *pNext;
} ORVAFLASHCACHECONF;

/* Statistics of one cache, owned by the library. */
typedef struct {
    char *szSsdPath;           /* path of the cache's SSD space */
    char *szCacheDevice;
} ORVAFLASHCACHESTAT;

/* What a cache is made of, built here. */
typedef struct {
    char *szSsdPath;
    char *szDevice;            /* the cached device */
    uint64_t ullReserved;      /* zero */
    uint64_t ullSizeKB;
    uint8_t settings[16];
} ORVAFLASHCACHECREATE;

typedef struct {
    uint64_t ullReserved;
    uint64_t ullMemory;        /* bytes the cache needs */
} ORVAFLASHCACHERAMNEED;

/* The block size passed to the memory questions. */
#define ORVA_FLASHCACHE_BLOCK_SIZE 4096

/* The symbols of the library. */
typedef int (*PFN_ORVAFlashCacheCreate)(const ORVAFLASHCACHECREATE *pCreate, char *szOut, int cbOut);
typedef int (*PFN_ORVAFlashCacheDelete)(const char *szDevice, ORVAFLASHCACHESTAT *pStat);
typedef int (*PFN_ORVAFlashCacheStatGet)(const ORVAFLASHCACHEKEY *pKey, ORVAFLASHCACHESTAT **ppStat);
typedef void (*PFN_ORVAFlashCacheStatFree)(ORVAFLASHCACHESTAT **ppStat);
typedef int (*PFN_ORVAFlashCacheConfigGet)(const ORVAFLASHCACHEKEY *pKey, ORVAFLASHCACHECONF **ppConf);
typedef int (*PFN_ORVAFlashCacheConfigSet)(const ORVAFLASHCACHECONF *pConf);
typedef int (*PFN_ORVAFlashCacheConfigDelete)(const ORVAFLASHCACHEKEY *pKey);
typedef int (*PFN_ORVAFlashCacheConfSearch)(const ORVAFLASHCACHEKEY *pKey, ORVAFLASHCACHECONF *pSet,
                                            ORVAFLASHCACHECONF **ppFound);
typedef void (*PFN_ORVAFlashCacheConfigFree)(ORVAFLASHCACHECONF *pSet);
typedef int (*PFN_ORVAFlashCacheRamNeedGet)(uint64_t ullCacheBytes, uint64_t ullBlockSize, uint32_t flags,
                                            ORVAFLASHCACHERAMNEED *pResult);
typedef int (*PFN_ORVAFlashCacheCountByMemSize)(uint64_t ullMemoryBytes, uint64_t ullBlockSize, uint32_t flags,
                                                uint64_t *pullCacheBytes);

/* ---- SSD cache lookups ------------------------------------------------------ */

/* Selects a cache by the cached space (reference, else space path) or, with
 * both null, by its SSD space path. */
typedef struct {
    char *szReference;
    char *szSpacePath;
    char *szSsdPath;
} VSPACE_SSD_CACHE_QUERY;

/* Deletes the SSD space of a cache (ORVASpaceDelete): only a space of type
 * 8 is deleted; another space at that path gives -1 (logged) with nothing
 * removed; an unknown path gives 0. */
int ORVASpaceSsdCacheDelete(const char *szSsdPath);
/* The records of the cache's SSD space as a new list in *ppList: 0; -1
 * (0x0D00; the cached space has no cache; the library or the statistics
 * cannot be had; no such space). */
int ORVASpaceSsdCacheInfoGet(const VSPACE_SSD_CACHE_QUERY *pQuery, ORVASPACEINFO **ppList);

#ifdef __cplusplus
}
#endif

#endif
