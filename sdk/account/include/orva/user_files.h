/* Writing the account files from the user database, and the application
 * privileges of users.
 *
 * A dump regenerates "/etc/passwd", "/etc/shadow", "/etc/orvauser.conf",
 * "/usr/orva/etc/private/smbpasswd" and "/etc/orvaappprivilege.conf" from
 * an open user database: every file is written and synced beside its target
 * before the first is renamed, so that a failure up to then changes nothing.
 * Each new file takes the old one's owner, group and mode (shadow and
 * smbpasswd without the bits for others); a file that did not exist gets
 * 0600 (shadow, smbpasswd) or 0644, whatever the umask.
 *
 * An application list is a string list of application ids, stored sorted
 * under the user's upper-cased name. A line of "/etc/orvaappprivilege.conf"
 * is the name, a colon, and the ids with their colons encoded (";,"), joined
 * by colons: "NAME:" alone for an empty list. */
#ifndef ORVA_USER_FILES_H
#define ORVA_USER_FILES_H

#include <stdint.h>
#include <stdio.h>

#include "orva/list.h"
#include "orva/user.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the five account files from pDb and stamps the sync times, so that
 * the next check finds the database current. The caller holds lock_pw
 * exclusively. 0, or -1:
 * - before any rename (every live file as it was, no temporary file left):
 *   0x0D00, 0x0900 a file cannot be begun, 0x0200, 0x2900 disk full and
 *   0x0B00 another write, flush, sync, owner, mode or close failure, the
 *   database's read and cursor errors; 0x4000 a name on two lines
 *   (ORVAUserDBNamesOnce) and 0x2000 a uid record without its passwd line:
 *   the files could not be written back as they stood;
 * - a rename (0x2800) or the sync of a folder after one (0x0B00): the files
 *   renamed before stay new, the others old, no temporary file is left, and
 *   the live database files are removed, so that the next open rebuilds
 *   them from the files;
 * - 0x3900 a temporary file could not be removed; the sync times' errors.
 * A user whose shadow line is missing is left out of that file (logged);
 * users of one uid come out in the order they were stored. */
int ORVAUserDBDump(ORVAUSERDB *pDb);

/* Whether every local user of the database stands on one line of
 * "/etc/passwd": a name on two lines (also in two spellings of one name)
 * has one record in each name-keyed file and two uid records, and no dump
 * can write both lines back. 1 once each, 0 a name on two lines (0x4000,
 * logged), -1 (0x0D00, a cursor failure). */
int ORVAUserDBNamesOnce(ORVAUSERDB *pDb);
/* A change of several records brackets its stores and its dump with these,
 * holding lock_pw exclusively: should it die in between, the next open of
 * another process rebuilds the cache from the account files rather than
 * trust records they never got. Begin: 0, or -1 (0x0900) with nothing marked (anything but root's own
 * file at the mark's "/tmp" name is removed first). End removes the mark (failures only logged). */
int ORVAUserDBSetBegin(void);
void ORVAUserDBSetEnd(void);

/* Application ids of the old privilege bits. */
#define ORVA_APP_FTP      "ORVA.FTP"
#define ORVA_APP_TUNEBAY  "ORVA.PVB.Tunebay.Application"
#define ORVA_APP_FETCHBAY "ORVA.PVB.Fetchbay.Application"
#define ORVA_APP_WATCHBAY "ORVA.PVB.Watchbay"
#define ORVA_APP_WEBDAV   "ORVA.WebDav"

/* A new unsorted list of the ids of bits 1, 4, 8, 16 and 32, in that order
 * (other bits have none); null when it cannot be allocated. */
OLIBSZLIST *OLIBUserPrivilegeMaskToList(uint32_t bits);
/* Writes the user's line to fp (ids written as text, holes skipped). 0, or
 * -1 (0x0D00 null argument, 0x0200, 0x0B00 or 0x2900 a failed write; part
 * of the line may be written). */
int OLIBUserPrivilegeDumpFp(FILE *fp, const char *szName, const OLIBSZLIST *pslIds);
/* The user's stored list, else the default "ORVA.FTP",
 * "ORVA.PVB.App.Docbay3.Instance", "ORVA.Rsync", "ORVA.WebDav" (whether or
 * not the user exists), as a new sorted list (free with OLIBCSzListFree).
 * Null for "admin" and "guest" (any case), and on failure: 0x0D00, 0x0400
 * lock, 0x0900 database, a stored list that cannot be read. Takes lock_pw
 * shared (5 seconds). */
OLIBSZLIST *OLIBUserPrivilegeGet(const char *szName);
/* Internal, for the upgrade steps that read every user's list: sets each
 * rgpslLists[i] to what OLIBUserPrivilegeGet(rgszNames[i]) gives, under one
 * lock_pw shared and one open of the cache, where a read per user would
 * lock, open and check the cache once for each. A null name, "admin" and
 * "guest" give a null list without a lock; a stored list that cannot be
 * read a null list (its error recorded). Its callers store what they read:
 * a cache older than its files that cannot be rebuilt gives no lists (where
 * OLIBUserPrivilegeGet gives the old ones). 0, or -1 with every list null:
 * 0x0D00 (null arrays, n below 0), 0x0400 lock, 0x0900 cache, 0x0500 the
 * lock not given back. */
int UserIPrivilegeGetMany(const char *const *rgszNames, int n, OLIBSZLIST **rgpslLists);
/* Stores each lists[i] (a copy, sorted) as the list of names[i], or removes
 * the stored list when lists[i] is null, then dumps the account files, all
 * under lock_pw exclusive (5 seconds). "admin" and "guest" never get a list;
 * a list stored for a name that is no user stays and is dumped. Every entry
 * is checked before anything is stored: a null or empty name, one holding
 * ":" or a control byte or beginning with "#", or an id holding a control
 * byte gives -1 with 0x0D00 and nothing changed. 0, or -1 (also 0x0400,
 * 0x0900, the dump's errors). Removing the list of a name that is no user is
 * no failure; an entry that cannot be stored or removed otherwise keeps its
 * old list, the others are stored and dumped, and the result is -1 with that
 * entry's error. After a failed dump the live database files are removed,
 * so that the next open rebuilds them from the files. A database older than
 * the files that cannot be rebuilt is neither stored into nor dumped: -1
 * with 0x0900, the files untouched. */
int OLIBUserPrivilegeSet(const char **rgszNames, OLIBSZLIST **rgpslLists, int n);
/* OLIBUserPrivilegeSet of one user (a null list removes its list). */
int OLIBUserPrivilegeSetOne(const char *szName, OLIBSZLIST *pslIds);

#ifdef __cplusplus
}
#endif

#endif
