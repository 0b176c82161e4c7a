// Private helpers of the database steps.
#ifndef NOVATOR_LIB_DATABASE_INTERNAL_H
#define NOVATOR_LIB_DATABASE_INTERNAL_H

#include <stddef.h>

#include "../common/common_internal.h"
#include "orva/list.h"

// The database service's folder on the system partition, and the marker
// naming the volume that holds a database saved before a reinstallation.
#define UPDT_PGSQL_DIR "/var/database/pgsql"
#define UPDT_PGSQL_BKP_MARKER "/.pgsql_bkp"
// Where the system partition's folder waits, renamed whole, from the moment
// its copy on a volume is complete until it is removed: a removal cut short
// never leaves part of it at its own name.
#define UPDT_PGSQL_ASIDE "/var/database/pgsql.moved"

// Makes "<volume>/@database" a real folder (never a link) of mode 0755,
// owner admin (1024) and group users (100), and gives its path in szDir
// (cbDir bytes). 0, or -1 (logged).
int UPDTIPrepareDatabaseDir(const char *szVolume, char *szDir, size_t cbDir);

// The frame of the database steps: starts the database server, runs
// pfnWork, stops the server and logs the step's name and result. 0, or -1
// when the server could not be started or stopped (the work runs anyway) or
// the work failed.
int UPDTIPgSqlServerFrame(const char *szStep, int (*pfnWork)(void));

// UPDTDumpPgSqlDB with its result: 0, also when no volume is mounted
// read-write; -1 when a dump could not be made (an earlier dump of that
// database is kept), logged.
int UPDTIDumpPgSqlDBs(void);

// 1 when the database service's link points at a folder other than the
// system partition's (the database already lies on a data volume), else 0.
int UPDTIPgSqlOnDataVolume(void);

// The read-write file systems mounted below "/volume", in mount order, into
// a new list the caller frees. 0, or -1 (logged).
int UPDTIListRwVolumes(OLIBSZLIST **ppslVolumes);

extern "C" {
/* Dumps the application databases into ".@pgsql_upgrade" of the first
 * read-write volume (a folder of root's only others cannot change; any
 * other is made anew), each dump replaced only by a complete one, then
 * starts a full re-index. */
void UPDTDumpPgSqlDB(void);
/* Drops the media server's database, then starts a full re-index. */
void UPDTDropMediaDB(void);
/* The internal volume with room for the database into szBuf: 0 (a path, or
 * nothing to do and szBuf untouched), the megabytes needed when no internal
 * volume has room, or -1. */
int UPDTFindVoltoMovePGSQL(char *szBuf, int cbBuf);
/* Copies the database whole into "<volume>/@tmp/@pgsql", renames the copy
 * to "<volume>/@database/pgsql" (replacing what stood there), renames the
 * old folder aside to "/var/database/pgsql.moved" and only then points the
 * service at the copy; the caller removes the folder aside. 0, or -1 with
 * the database in use and its link as they were. */
int UPDTMovePgSQLToVolume(const char *szVolume);
/* Restores the database saved before a reinstallation on the volume named
 * by "/.pgsql_bkp": 0, or -1 with the marker kept. */
int RenamePgSQL(void);
int UPDTPgSQLBackupExist(void);
int UPDTReadFirstLine(const char *szFile, char *szBuf, int cbBuf);
/* The volume path of a UUID from the space tool's first output line. */
int UPDTVolPathGetByUUID(const char *szUUID, char *szBuf, int cbBuf);
void UPDTTrimNewline(char *szText);
}

#endif
