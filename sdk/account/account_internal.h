#ifndef ORVA_ACCOUNT_INTERNAL_H
#define ORVA_ACCOUNT_INTERNAL_H

/* Helpers shared by the user and group caches. Those that log or record an
 * error take the caller's file name (its ORVA_SRC) and line, so the log
 * keeps naming the caller's source. */

#include <sys/stat.h>
#include <sys/types.h>

#include "orva/bdb.h"

/* Opens szBase+szSuffix read-write. A missing file under szLiveBase is left
 * missing (only a build fills live files); one under another base is created
 * empty and marked current. 0 opened, 1 missing or created, -1 failed. */
int AccountIDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup, mode_t mode,
                      const char *szLiveBase, const char *szSrc, int line);

/* Stats szBase+szSuffix into *pSt: 0, or 1 (logged) when it is missing or
 * smaller than cbMin, a reason to rebuild. */
int AccountIDBFileStat(const char *szBase, const char *szSuffix, long long cbMin, struct stat *pSt,
                       const char *szSrc, int line);

/* Whether the handle still holds the live file stLive and no other process
 * marked it deprecated: 0 current, 1 replaced, -1 failed. */
int AccountIDBHeldCheck(OLIBBDB *pHeld, const struct stat *pStLive);

/* Whether the source file changed since the cache's sync time: 0 current,
 * 1 changed, -1 failed (stat failure recorded by its errno). */
int AccountISourceCheck(const char *szSource, OLIBBDB *pDb, const char *szSrc, int line);

/* Marks a replaced file deprecated and syncs it; a failure is only logged. */
void AccountIDBMarkOld(OLIBBDB *pOld, const char *szBase, const char *szSuffix, const char *szSrc, int line);

/* 1 when szName is a valid account name of 1 to cchMax UTF-8 characters:
 * letters, digits, ".-_ " and non-ASCII, not starting with a space or "-"
 * nor ending with a space; else 0. */
int AccountINameIsValid(const char *szName, int cchMax);

/* Empties and removes a build's private directory (made by mkdtemp): every
 * entry goes, the engine's temporary files of a failed create included.
 * Failures are only logged. */
void AccountIBuildDirRemove(const char *szDir, const char *szSrc, int line);

/* Walks a cache file in key order (keys beginning with "#" skipped), handing
 * each key and value as texts to pfnEach (which may cut the value up): 1
 * counts the entry, 0 skips it, -1 stops the walk failed. The count, or -1
 * (a cursor failure recorded as 0x9900 under the caller's name). */
int AccountIFileWalk(OLIBBDB *pFile, int (*pfnEach)(char *szKey, char *szLine, void *pCtx), void *pCtx,
                     const char *szSrc, int line);

#endif
