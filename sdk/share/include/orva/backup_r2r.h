/* Archive bits. The shared-folder sync hooks are the share-changes
 * library's (orva/r2r_hooks.h).
 *
 * The archive-bit functions clear the archive attribute (the DOS archive bit
 * the appliance's file system keeps for SMB clients) of a directory or file.
 * Only a failure to open the path fails them; the request's own answer is
 * not examined (a file system without the attribute leaves it be). */
#ifndef ORVA_BACKUP_R2R_H
#define ORVA_BACKUP_R2R_H

#include "orva/share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Clears the archive bit of a directory or a file. 0; -1 with 0x0900 when
 * the path cannot be opened (logged), 0x0D00 for NULL. The file is opened
 * without blocking (a FIFO there has no writer to wait for). */
int ORVABackupCleanDirArchiveBit(const char *szDir);
int ORVABackupCleanFileArchiveBit(const char *szFile);

#ifdef __cplusplus
}
#endif

#endif
