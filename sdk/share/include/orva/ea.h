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

/* ---- Copy of the data along with its file ------------------------------ */

/* Conversion modes of EACopyAdouble. */
#define ORVA_EA_AD_TO_SIDE_FILE   0  /* resource stream -> "._" side file */
#define ORVA_EA_AD_TO_STREAM      1  /* side file -> resource stream */
#define ORVA_EA_AD_PLAIN          2  /* plain copy */
#define ORVA_EA_AD_PLAIN_CHECKED  3  /* plain copy with the side-file name checks */

/* Forms written by EAADWriteDescriptors: Finder information and resource
 * fork at 50 and 82 (two-entry), or at 557 and 589 (five-entry). */
#define ORVA_EA_AD_FORM_TWO   0
#define ORVA_EA_AD_FORM_FIVE  1

/* Copies side file or resource stream szSrc to szDst in a conversion mode.
 * 0 also for a missing or empty source (nothing written) and for a source
 * that is not a regular file (skipped with a log line: links are never
 * followed). Negative results: -2 source or destination not opened, -5 a
 * read or write failed, -9 ENOSPC, -13 EIO (also a failed seek), -14 the
 * final mode change failed, -32 the destination is the side file of the
 * folder-icon file "Icon\r" (any case), -33 its name holds a character
 * FAT forbids, -1 anything else (unknown version, a plain copy that
 * failed). A converted destination is written from offset 0, cut to its
 * length and given mode 0777; after a negative result it is gone. A link or
 * odd entry at the destination is replaced, never written through. */
int EACopyAdouble(const char *szSrc, const char *szDst, int mode);
int EACopyAdoubleV2(const char *szSrc, const char *szDst, int mode);
int EACopyAdoubleV1(const char *szSrc, const char *szDst, int mode);

/* Writes, at fd's position, the descriptors of the Finder information
 * {9, offset, 32} and the resource fork {2, offset, length} found among the
 * `count` source descriptors pbDesc (12 bytes each, file byte order), in
 * their source order and each at most once; other ids are skipped. The
 * source's resource length goes to *pcbResource (0 without one). 0, -13,
 * -9 or -5. */
int EAADWriteDescriptors(int fd, const unsigned char *pbDesc, int count, int form, uint32_t *pcbResource);

/* Builds the "@eaDir" folder of szPath in layout mode (ORVAEADirPath) and
 * makes sure it is there: in mode 1 an existing "@eaDir" of root's is
 * enough; in mode 0 an existing per-file folder is emptied by removing and
 * making it again. An "@eaDir" or per-file folder that is a link or no
 * folder, or an "@eaDir" of another account's, is not used: -1. 0 or -1. */
int EAPrepareDestPath(int mode, const char *szPath, char *szBuf, int size);

/* Deletes the attribute stream of szSrc once it is in the current form
 * and, with fRemoveFolder, its per-file folder (links removed, never
 * followed). */
void EARemoveSourceStream(const char *szSrc, int fRemoveFolder);

/* Carries the extended-attribute data of szSrc to szDst after the file
 * itself was copied (fMove 0) or moved: the resource and attribute streams
 * between native volumes, the "._" side file between FAT/NTFS volumes
 * (types 1 and 4), converted between the two. withFolder non-zero also
 * carries the per-file folder "@eaDir/<name>" when one side is FAT/NTFS
 * (between native volumes it always is). srcType and dstType are codes of
 * ORVAGetFSType, -1 to look them up. fFileIndex and fMediaIndex send the
 * file-index line and the media-indexer notice.
 * The per-file folder carries regular files only (nothing in this system
 * keeps anything else there); in a move whatever else it holds is removed
 * with it. A move takes each piece of the source's data away only once it
 * is at the destination: what could not be written there (no room, a path
 * too long, a folder that cannot be made) stays in the source, and the
 * call answers -1. Nothing is followed: a link at a source stream is
 * skipped, a link at a destination stream replaced, a linked "@eaDir" is
 * no folder, and only an "@eaDir" of root's is written into. Each path's
 * folder is opened once by its name; all else is reached from it.
 * 0 after a complete run, -1 on failure; an early end of the folder phase
 * returns the result of the streams' conversion (0, 1, 2 or -1). */
int ORVAEACopy(const char *szSrc, const char *szDst, int fMove, int withFolder, int srcType, int dstType,
               int fFileIndex, int fMediaIndex);
/* ORVAEACopy for an entry held by its folders: szSrcName in the folder open
 * at fdSrcDir, szDstName in the folder open at fdDstDir; szSrc and szDst
 * are the entry's full paths, for messages and the index notices only.
 * 0 when the entry's attribute data is whole at the destination (or it has
 * none), -1 when some of it is not (a move then keeps the source's). */
int ORVAEACopyAt(int fdSrcDir, const char *szSrcName, const char *szSrc, int fdDstDir, const char *szDstName,
                 const char *szDst, int fMove, int withFolder, int srcType, int dstType, int fFileIndex,
                 int fMediaIndex);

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
