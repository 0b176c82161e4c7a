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
 * time equals the sync time but that was written no earlier than the cache
 * file counts as changed. */
int AccountISourceCheck(const char *szSource, OLIBBDB *pDb, const char *szSrc, int line);

/* Stores a source's 32-bit modification time as the cache file's sync time
 * (OLIBCBdbConfSyncTimeSet), writes it out (OLIBCBdbSync; 0 or -1) and dates the cache file
 * later than every write made before the set of stamps began (waiting for
 * the file clock's next tick when the source is of this second). *pAfter
 * starts zeroed for each set of stamps of one build or dump; once a stamp
 * waited for a tick it holds the date after it, and the later stamps of the
 * set wait no more. */
int AccountIStampSyncTime(OLIBBDB *pDb, int32_t time, struct timespec *pAfter);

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
