/* Where the extended attributes and resource forks of files live: the hidden
 * "@eaDir" folders, their stream paths and the AppleDouble side files. */
#ifndef ORVA_EA_H
#define ORVA_EA_H

#include <stdint.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_EA_NAME_TOO_LONG  0xC300  /* errno ENAMETOOLONG */
#define ORVA_ERR_EA_NO_COMPONENT   0x9A00  /* an absolute path without a last component */
#define ORVA_ERR_EA_MKDIR          0x3C00
#define ORVA_ERR_EA_CHMOD          0x2A00

#define ORVA_EA_DIR                "@eaDir"
#define ORVA_EA_STREAM             "OrvaEAStream"
#define ORVA_EA_RESOURCE           "OrvaResource"
#define ORVA_EA_PREFIX             "ORVA"
#define ORVA_EA_OLD_RESOURCE       "ORVA:Resource"
#define ORVA_EA_AD_PREFIX          "._"
#define ORVA_EA_AD_MAGIC           0x00051607u
#define ORVA_EA_ACL_TOOL           "/usr/orva/bin/orvaacltool"

/* Layout modes. */
#define ORVA_EA_MODE_FOLDER  0  /* D/@eaDir/N/S */
#define ORVA_EA_MODE_FLAT    1  /* D/@eaDir/M@S, M the name cut to 242 bytes */

/* All return 0, or -1 with the error record set; on failure the caller's
 * buffer is left as it was. Results need the path plus NUL to fit `size`
 * and stay below 4096 bytes. */
int ORVAEADirPath(int mode, const char *szPath, char *szBuf, int size);
int EAPath(int mode, const char *szPath, const char *szStream, char *szBuf, int size);
/* Cuts the last component of szPath in place to 242 bytes. */
void EAShortenName(char *szPath);

/* 1 hidden, 0 not, -1 (NULL; 0x0200; 0x9A00 for "/"). An absolute name is
 * judged by its last component. */
int ORVAEAIsHiddenDir(const char *szName);
/* The same, answering 0 at once for a name not starting with "@" or ".". */
int ORVAEAIsHiddenEntry(const char *szName);
/* Appends the hidden names in their order to *ppslList. */
int ORVAEAHiddenDirList(OLIBSZLIST **ppslList);

/* Creates the folder szPath 0777 as effective root (and, with
 * fCreateParent, its parent "@eaDir" first), applying the folder ACL to the
 * folder made first. Links and non-folders are never followed or used:
 * 0x3C00. The caller's effective user is restored on return. */
int ORVAEAMkdir(int fCreateParent, const char *szPath);

/* D/._N (or ._N); 0xC300 when N is over 253 bytes or the result does not fit. */
int ORVAEAADPath(const char *szPath, char *szBuf, int size);
/* 0 a valid side file; -2 no "._"; -3 not a readable regular file with the
 * AppleDouble magic (links and FIFOs included); -4 no sibling of the name
 * without "._" (a dangling link counts); -1 with 0x0D00 or 0x0200. */
int ORVAEACheckADFile(const char *szPath);

#ifdef __cplusplus
}
#endif

/* ---- Archive bit, upgrade, rename and removal ---------------------------- */
#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_EA_REMOVE     0x3900
#define ORVA_ERR_EA_FSTYPE     0x2A00
#define ORVA_ERR_EA_INDEX_SYNC 0x9700  /* the indexer ran in the caller */

/* Sets the SMB archive bit of szPath (opened read-only, never following a
 * link, never waiting on a FIFO). The request's result, or -1 when the file
 * cannot be opened; callers ignore it. */
int EASetArchiveBit(const char *szPath);

/* Brings stream szStream of szPath to the current form: 0 converted now, 1
 * already current, 2 nothing to convert, -1 failure. szStream is
 * "OrvaEAStream", "OrvaResource" or another name beginning with "ORVA"
 * (else 0x0D00). Nothing in an "@eaDir" that is a link is followed. */
int ORVAEAUpgrade(const char *szPath, const char *szStream);

/* Notices sent by the rename and removal; a NULL pointer means both. */
typedef struct {
    int32_t fFileIndex;   /* 1: a line in the file-index queue */
    int32_t fMediaIndex;  /* 1: the media indexer is told */
} ORVAEANOTICE;

/* After szOld was renamed to szNew: moves its data along (fsType: a code
 * of ORVAGetFSType, -1 to take it of szNew). 0, or a negative sum of the
 * failed steps; on FAT and NTFS always 0 once the type is known. The
 * notices are sent in every case. */
int ORVAEARename(const char *szOld, const char *szNew, int fsType, const ORVAEANOTICE *pNotice);
/* After szPath was deleted: deletes its data (fsType -1: the type of its
 * folder). 0 or -1; the notices are sent in every case. */
int ORVAEARemove(const char *szPath, int fsType, const ORVAEANOTICE *pNotice);
/* ORVAEARemove with both notices, leaving the flat resource stream in place
 * (the flat step then fails: -1). */
int ORVAEARemoveKeepResource(const char *szPath, int fsType);
/* Removes the folder holding szPath when nothing but a regular ".cover"
 * is in it (deleted with it). 0 removed, -1 otherwise. A link is never
 * followed. */
int EARemoveEADir(const char *szPath);

/* Media-indexer modes of ORVAEAIndex. */
#define ORVA_EA_INDEX_ADD_FILE    1  /* "-a" */
#define ORVA_EA_INDEX_DEL_FILE    2  /* "-d" */
#define ORVA_EA_INDEX_ADD_FOLDER  3  /* "-A" */
#define ORVA_EA_INDEX_RENAME      4  /* "-N" new old */
#define ORVA_EA_INDEX_DEL_FOLDER  7  /* "-D" */

/* Tells the media indexer in a detached grandchild; the caller waits only
 * for the child that starts it (when that cannot be had: 0x9700 and the
 * indexer runs in the caller). */
void ORVAEAIndex(const char *szPath, const char *szOldPath, int mode);

#ifdef __cplusplus
}
#endif

#endif
