#ifndef ORVA_ACCOUNT_INTERNAL_H
#define ORVA_ACCOUNT_INTERNAL_H

/* Helpers shared by the user and group caches. Those that log or record an
 * error take the caller's file name (its ORVA_SRC) and line, so the log
 * keeps naming the caller's source. */

#include <sys/stat.h>
#include <sys/types.h>

#include "orva/account_db.h"
#include "orva/bdb.h"

/* Opens szBase+szSuffix read-write. A missing file under szLiveBase is left
 * missing (only a build fills live files); one under another base is created
 * empty and marked current. 0 opened, 1 missing or created, -1 failed. */
int AccountIDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup, mode_t mode,
                      const char *szLiveBase, const char *szSrc, int line);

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
