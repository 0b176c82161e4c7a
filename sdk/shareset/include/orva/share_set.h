/* Share changes: share set, share delete and the recycle-bin switches. They
 * move data through the copy library, so they stand above it in the
 * share-changes library; the record, database and look-ups they work on are
 * orva/share.h's. */
#ifndef ORVA_SHARE_SET_H
#define ORVA_SHARE_SET_H

#include "orva/mresult.h"
#include "orva/share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Share set ---- */
/* Creates the share of pShare (szOldName NULL) or changes the share stored
 * as szOldName into pShare: settings, name, path (to another volume the data
 * is copied through that volume's "@tmp" and moved into place once the new
 * record is stored; the old share is forbidden meanwhile), and encryption:
 * plain to mounted encrypts (the caller first writes a key file of the plain
 * key mode holding the passphrase; the share then gets its hashed key file
 * unless it decrypts automatically), mounted to plain decrypts for good
 * (key files removed). An encrypted share is created locked only (state 3):
 * the caller then creates its key (ORVAShareEncryptionAction action 3) and
 * unlocks it (action 2). A mounted share keeps its path; the key files
 * follow a name change of an encrypted share, its data folder a path change
 * of a locked one. pShare's status gets ORVAShareServiceStatusGet's bits in
 * place. The "share_set" plugins run before and after. pCopyOpt is handed
 * to the data copy (NULL allowed). 0, or -1 with the first cause recorded:
 * 0x0D00 (bad argument; creating a mounted share, plain to locked or back,
 * a mounted share's path), 0x1200 name rule, 0x9A00 path not a folder below
 * a volume or a mount below the folder, 0x8300/0x8400 volume not
 * mounted/read-only, 0x0B00 no room for a file index, 0x0400 lock, 0x0900
 * database, 0x1300 name taken, 0x1400 old name not stored, 0x3A00 the new
 * path is taken, 0x0600 a record without path, 0xC300 a name too long to
 * encrypt, 0xBE00 the folder cannot be walked, the move's codes (0x3B00 the
 * copy failed, 0x3A00 the move into place failed: the copy is kept in
 * "@tmp" of the new volume and named in the log), the writers' codes.
 * A failure after an encryption's data was copied in keeps the share
 * encrypted and stored as such. */
int ORVAShareSet(const char *szOldName, ORVASHARE *pShare, void *pCopyOpt);
/* 1 when the volume of the path is mounted and writable, or mounted and a
 * USB or eSATA volume; else 0 (0x0D00 NULL, 0x8300 not mounted, 0x8400
 * read-only). */
int ShareVolumeIsWritable(const char *szSharePath);
/* The work of ORVAShareSet inside lock_smb on the open database: a new
 * share (folder made 0777, for a locked encrypted one also its data folder;
 * the record stored; 0x1300 when stored, 0x0D00 for another encryption
 * state), or the change of szOldName into pShare (pCopyOpt: the data
 * copy's options). 0 or -1. */
int ShareCreate(ORVASHAREDB *pShareDb, ORVASHARE *pShare);
int ShareModify(ORVASHAREDB *pShareDb, const char *szOldName, ORVASHARE *pShare, void *pCopyOpt);

/* ---- Recycle-bin switches ----
 * The bin of share szShare on (on 1) or off, stored through the share set
 * even when it already is so (plugins, smb.conf and follow-ups run); for
 * "home" the system setting "enable_homeshare_recyclebin" instead. 0, or -1
 * (0x0D00, the look-up's or the share set's codes). */
int ORVAShareRecycleStatusSet(const char *szShare, int on);
/* The bin for administrators only (on 1) or for all; nothing is done when
 * it already is so, nor for "home". 0, or -1 as above. */
int ORVAShareRecycleAdminOnlySet(const char *szShare, int on);
/* Turns the old appliance-wide switch "cifs_recycle_bin_enabled" into the
 * per-share bins: when it reads "yes" (any case; unreadable counts as no)
 * the home folders and every share get the bin, then the key is removed.
 * 0, or -1 at the first failure (the key then stays). */
int ORVAShareRecycleBinConfConvert(void);

/* ---- Share delete ---- */
/* Per-share codes of ORVAShareDelete's result record besides 0 (deleted),
 * 0x0D00 (empty name), 0x1400 (unknown) and the move's errors. */
#define ORVA_ERR_SHARE_NO_PATH     0x0600  /* a record without a path */
#define ORVA_ERR_SHARE_NOT_HANDLED 0x2A00  /* not reached */
#define ORVA_ERR_SHARE_MOUNTED     0x2C00  /* file systems stay mounted below it */
#define ORVA_ERR_SHARE_UNMOUNTED   0x8300  /* its volume is not mounted */
#define ORVA_ERR_SHARE_WALK        0xBE00  /* the walk of its folder failed */

/* Deletes the named shares: records, smb.conf sections and everything that
 * names them; with fCleanData 1 their folders go to the volume's "@tmp" and
 * are removed there in the background (never leaving the folder's file
 * system), otherwise the folders stay and an encrypted share is locked with
 * its key kept. *ppResult (an existing record, which may move) gets one code
 * per name. 0 when at least one share was deleted and no common step
 * failed, else -1; 0 at once for n 0; -1 with 0x0D00 for NULL names, a
 * negative n, a NULL ppResult or *ppResult. */
int ORVAShareDelete(char **rgszNames, int n, int fCleanData, OLIBMRESULT **ppResult);

#ifdef __cplusplus
}
#endif

#endif
