/* Checks the database caches of the accounts share with the share database,
 * which is built the same way from smb.conf: whether a cache file is there,
 * still the live one and newer than its source, and the account-name rule
 * the share names follow too. Those that log or record an error take the
 * caller's file name (its ORVA_SRC) and line, so the log keeps naming the
 * caller's source. */
#ifndef ORVA_ACCOUNT_DB_H
#define ORVA_ACCOUNT_DB_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include "orva/bdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stats szBase+szSuffix into *pSt: 0, or 1 (logged) when it is missing or
 * smaller than cbMin, a reason to rebuild. */
int AccountIDBFileStat(const char *szBase, const char *szSuffix, long long cbMin, struct stat *pSt,
                       const char *szSrc, int line);

/* Whether the handle still holds the live file stLive and no other process
 * marked it deprecated: 0 current, 1 replaced, -1 failed. */
int AccountIDBHeldCheck(OLIBBDB *pHeld, const struct stat *pStLive);

/* Whether the source file changed since the cache's sync time: 0 current,
 * 1 changed, -1 failed (stat failure recorded by its errno). A source whose
 * time equals the sync time but is not older than the cache file's date
 * (AccountIStampDate) counts as changed. */
int AccountISourceCheck(const char *szSource, OLIBBDB *pDb, const char *szSrc, int line);

/* The date a build or a dump gives its cache files, into *pDate: the file
 * clock's reading through the cache file pDb (its modification time set to
 * now and read back), later than *pNewest, the newest time of the sources
 * (waiting for the clock's next tick while it is not, unless that time is
 * more than a second ahead). A build takes it before its first read of the
 * sources, a dump after its last write of them: a source written later is
 * never older than the date. 0, or -1 (recorded). */
int AccountIStampDate(OLIBBDB *pDb, const struct timespec *pNewest, struct timespec *pDate);

/* Raises *pNewest to *pTime when that is later. */
static inline void AccountINewest(struct timespec *pNewest, const struct timespec *pTime)
{
    if (pTime->tv_sec > pNewest->tv_sec || (pTime->tv_sec == pNewest->tv_sec && pTime->tv_nsec > pNewest->tv_nsec)) {
        *pNewest = *pTime;
    }
}

/* Stores a source's 32-bit modification time as the cache file's sync time
 * (OLIBCBdbConfSyncTimeSet), writes it out (OLIBCBdbSync) and then dates the
 * file *pDate (AccountIStampDate): 0 or -1. */
int AccountIStampSyncTime(OLIBBDB *pDb, int32_t time, const struct timespec *pDate);

/* Marks a replaced file deprecated and syncs it; a failure is only logged. */
void AccountIDBMarkOld(OLIBBDB *pOld, const char *szBase, const char *szSuffix, const char *szSrc, int line);

/* 1 when szName is a valid account name of 1 to cchMax UTF-8 characters:
 * letters, digits, ".-_ " and non-ASCII, not starting with a space or "-"
 * nor ending with a space; else 0. */
int AccountINameIsValid(const char *szName, int cchMax);

#ifdef __cplusplus
}
#endif

#endif
