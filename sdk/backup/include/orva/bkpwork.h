/* Backup work: the share working list that keeps backups off shares being
 * restored, the share helpers around it, and the work utilities (work
 * folders, counting, volumes, command lines, the server's address).
 *
 * As built (callers rely on it):
 * - Every change of the working list holds an exclusive flock of
 *   "/tmp/backup/share_working.list.lock" (never renamed; root's alone,
 *   0600, so no other account can hold it: one that others may open is
 *   replaced) from before the first read to after the last write; the
 *   list, its lock and the wait markers are opened without following a
 *   link (a link there, or a file that is not root's own with one name,
 *   fails the call). "/tmp/backup" is made (0755) when missing; one that
 *   is not root's folder, or that others may write, fails the call
 *   (ORVABkpCreateWorkDir makes it anew).
 * - Work functions log through the backup library's logger and set no error
 *   codes of their own. */
#ifndef ORVA_BKPWORK_H
#define ORVA_BKPWORK_H

#include <stddef.h>
#include <stdint.h>

#include "orva/list.h"
#include "orva/network.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_BKP_WORK_DIR        "/tmp/backup"
#define ORVA_BKP_WORKING_LIST    "/tmp/backup/share_working.list"
#define ORVA_BKP_WORKING_LOCK    "/tmp/backup/share_working.list.lock"
#define ORVA_BKP_STATE_BACKINGUP "backingup"
#define ORVA_BKP_STATE_RESTORING "restoring"

/* ---- Share working list ------------------------------------------------ */

/* 1 when a share of the list is being restored by a live process; else the
 * caller is registered "backingup" for every share of the list and the
 * result is 0. -1 on failure (nothing registered). */
int ORVACheckIfShareRestoring(const OLIBSZLIST *pslShares);
/* Removes the caller, and every process no longer alive, from the listed
 * shares' sections; a section left without entries goes. 0 or -1. */
int ORVABkpShareWorkingListRemove(const OLIBSZLIST *pslShares);
/* Waits, 15 seconds at a time, until no listed share is being restored;
 * "/tmp/backup/<szName>.lock" exists while it waits (a name holding '/' is
 * refused). 0 when free (the caller then registered "backingup"), 1 when
 * pfnCancel answered non-zero, -1 on failure. */
int ORVABkpWaitShareRestoring(const OLIBSZLIST *pslShares, const char *szName, int (*pfnCancel)(void));

/* 1 when the share is encrypted, 0 when not, -1 when it cannot be looked up. */
int checkIsEncryptShare(const char *szShare);
/* The shares holding the folders ("/photo/2019" and "photo/2019" are in
 * share photo), each once (ignoring case), encrypted ones as "@name@", into
 * a new list in *ppslShares, which must be NULL on entry. 0 or -1; the
 * caller frees the list, also after a failure. */
int ORVABkpGetShareListByFolders(const OLIBSZLIST *pslFolders, OLIBSZLIST **ppslShares);
/* Remounts an encrypted, mounted share ("/bin/mount -t ecryptfs -o remount
 * <encrypted-data folder> <mount point>"). A remount that fails is logged,
 * written to the backup event log (0x12400016) and the share is locked. 0
 * once the share was found, -1 otherwise. */
int ORVABkpRemountEncShare(const char *szShare, const char *szEncDir, const char *szMountPoint);
/* "<base>_<n>" for the first n of 1..99 naming no share, as a new heap
 * string (free()), or NULL. */
char *ORVABkpGetAvailShareName(const char *szBase);

/* ---- Work utilities ------------------------------------------------------ */

/* Queues a share ("name" or "@name@") for the media and file indexes; a
 * locked encrypted share is left alone. 0, or -1 when it cannot be looked
 * up. */
int ORVABkpIndexShare(const char *szShare);

/* The server's addresses into rgRes (the address texts only): the given
 * address when the host's NetBIOS name answers there, when the host does
 * not resolve or no host name is given; otherwise the host's resolved
 * addresses. The number written (0 without host and address). */
int ORVABkpResolveServer(const char *szHost, const char *szAddr, ORVANETRESOLVE *rgRes, int nRes);
/* The NetBIOS name answering at szAddr ("/usr/orva/bin/nmblookup -A"),
 * at most 16 characters, into szBuf (cut to cbBuf). 0 or -1; an address
 * beginning with '-' is not looked up. */
int nmblookup_r(const char *szAddr, char *szBuf, int cbBuf);
/* Formats a command line into szBuf: "%%" is '%', "%s" the next text
 * argument in double quotes with '\\', '$', '`' and '"' escaped (an empty
 * one as ""). -1 for a NULL argument, any other conversion, a character 7
 * to 13 in the format or an argument, or a line that does not fit whole;
 * szBuf always ends with a NUL. */
int ORVABkpShellPrintf(char *szBuf, size_t cbBuf, const char *szFormat, ...);
/* Makes sure szPath is a directory (not a link to one), creating missing
 * parents with mode 0777 less the umask. 0 or -1. */
int ORVABkpPrepareDir(const char *szPath);
/* Removes a file or a directory tree, never following a link; stops at
 * the first entry that cannot be removed (-1). 0 also when it is missing. */
int ORVABkpRemoveDir(const char *szPath);
/* "/tmp/backup/<pid>", created when missing; free with OLIBCStrFree. NULL
 * on failure. A "/tmp/backup" that is a link, not root's, or writable by
 * group or others is first removed (never following a link) and made anew
 * (0755). */
char *ORVABkpCreateWorkDir(void);
/* Removes the work directory tree and frees the string. 0, -1 for NULL. */
int ORVABkpRemoveWorkDir(char *szWorkDir);
/* Progress of ORVABkpGetFileNumberAndSize: called with each directory
 * before it is read and the counters so far; non-zero stops the walk. */
typedef int (*ORVABKPPROGRESSFN)(const char *szDir, uint64_t *pullFiles, uint64_t *pullBytes);
/* Adds the number and the bytes of the regular files below szDir to the
 * counters (links, devices, FIFOs and sockets are skipped, links never
 * followed). 0, or -1 (also when pfnProgress stops it). */
int ORVABkpGetFileNumberAndSize(const char *szDir, uint64_t *pullFiles, uint64_t *pullBytes,
                                ORVABKPPROGRESSFN pfnProgress);
/* The mount point of the mounted internal volume writable by the caller
 * with the most available bytes (a tie goes to the later listed), as a new
 * heap string (free()), or NULL. */
char *ORVABkpGetMaxFreeVolume(void);
/* Pushes the share names of the ':'-separated folder paths (the text after
 * the first '/' up to the next: "/photo/2019" gives photo, "photo/2019"
 * gives 2019) not yet on the list. 0 or -1. */
int ORVABkpGetShareListByPaths(const char *szPaths, OLIBSZLIST **ppslShares);
/* The available bytes of the volume holding szPath; 0 on failure. */
uint64_t ORVABkpGetVolFreeSize(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
