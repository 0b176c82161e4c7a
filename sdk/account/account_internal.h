#ifndef ORVA_ACCOUNT_INTERNAL_H
#define ORVA_ACCOUNT_INTERNAL_H

/* Helpers shared by the user and group caches. Those that log or record an
 * error take the caller's file name (its ORVA_SRC) and line, so the log
 * keeps naming the caller's source. */

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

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

/* One file of a cache set: its suffix and the handle the caller holds. */
struct AccountIDBFile {
    const char *szSuffix;
    OLIBBDB *pHeld;
};

/* A source file and the cache file it feeds. */
struct AccountIDBSource {
    const char *szSource;
    OLIBBDB *pDb;
};

/* A cache set as its check sees it: the files under szBase (at least cbMin
 * bytes each) in the order they are stat'ed, the order their marks are read
 * (rgMarkOrder, null: the same), and the sources in the order they are
 * compared. */
struct AccountIDBSet {
    const char *szBase;
    long long cbMin;
    const AccountIDBFile *rgFiles;
    int cFiles;
    const int *rgMarkOrder;
    const AccountIDBSource *rgSources;
    int cSources;
};

/* The check-and-rebuild of a cache set whose handles the caller holds. A set
 * that is missing, cut short or older than a source (or fStale) is rebuilt by
 * rebuild (0 or -1, its failure logged by it) and its old files marked, so
 * that every other holder reopens; a set another process replaced is only
 * reopened. reopen (0 or more, or -1 logged by it) opens the live set again.
 * 0 current, 1 reopened, -1 failed. */
int AccountIDBCheckAndRebuild(const AccountIDBSet &set, int fStale, const std::function<int()> &rebuild,
                              const std::function<int()> &reopen, const char *szSrc, int line);

#endif
