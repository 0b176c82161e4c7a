/* Copying files and folder trees between the appliance's volumes and
 * external disks, keeping mode bits, owner, times (with the kernel's fourth
 * time stamp), SMB attribute bits, ACL and extended-attribute data, and the
 * move of a shared folder's directory to another volume through "@tmp".
 *
 * Nothing planted in a tree is followed: entries are opened without
 * following links, destinations must be regular files (or, for folders,
 * real folders), and only the 0777 bits of a mode are ever copied. */
#ifndef ORVA_COPY_H
#define ORVA_COPY_H

#include <stdint.h>
#include <sys/stat.h>

#include "orva/copy_fat_name.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_COPY_NO_FREE_NAME  0x0800  /* the destination exists and no free name was found */
#define ORVA_ERR_COPY_VANISHED      0x0700  /* the source vanished during a rename */
#define ORVA_ERR_COPY_NOT_FOUND     0x0600  /* path or device not found, I/O error */
#define ORVA_ERR_COPY_QUOTA         0x2400
#define ORVA_ERR_COPY_SHORT_WRITE   0x3B00  /* also: the copy into "@tmp" failed */
#define ORVA_ERR_COPY_OTHER         0x8000
#define ORVA_ERR_COPY_NOT_DIR       0xA000  /* a non-folder is in the way of a folder */
#define ORVA_ERR_COPY_IS_DIR        0xA200  /* a folder is in the way of a file */
#define ORVA_ERR_COPY_FAT_TOO_LARGE 0xA400
#define ORVA_ERR_COPY_CANCELLED     0xA600
#define ORVA_ERR_COPY_RMDIR         0x3900  /* a folder cannot be removed */
#define ORVA_ERR_COPY_FROM_TMP      0x3A00  /* the move from "@tmp" failed */
#define ORVA_ERR_COPY_TMP_PREPARE   0x3C00  /* "@tmp" cannot be prepared */

/* A file of this size or more does not fit on FAT. */
#define ORVA_COPY_FAT_MAX_SIZE 4294967296ULL
/* Sources above this size are checked against the destination's free space. */
#define ORVA_COPY_SPACE_CHECK_SIZE 134217728ULL

/* Owner given to copies made by root when the owner is not kept. */
#define ORVA_COPY_DEFAULT_UID 1024
#define ORVA_COPY_DEFAULT_GID 100

/* The ACL tool run for fCopyACL ("-copy src dst") and fEnforceACLInherit
 * ("-enforce-inherit dst"). */
#define ORVA_COPY_ACL_TOOL "/usr/orva/bin/orvaacltool"

/* Copy options; a NULL pointer behaves as an all-zero record. */
typedef struct _tag_ORVACOPYOPT_ {
    uint32_t fOverwrite;        /* truncate and rewrite an existing destination file */
    uint32_t fMove;             /* rename on one file system, else copy and remove the source */
    uint32_t fStopOnError;      /* a failing tree entry ends the whole copy (else skipped) */
    uint32_t fKeepOwner;        /* the copy gets the source's owner and group */
    uint32_t fCopyACL;          /* ORVA_COPY_ACL_TOOL -copy src dst */
    uint32_t fEnforceACLInherit;/* ORVACopyFile only: ORVA_COPY_ACL_TOOL -enforce-inherit dst */
    uint32_t fClearArchiveBit;  /* clear the source's archive bit after a successful copy */
    /* Bytes just copied and bytes copied in all (a move by rename reports
     * (size, 0) once). */
    void (*pfnProgress)(uint64_t cbDone, uint64_t cbAllDone);
    /* A failure: the path and the error code recorded. */
    void (*pfnError)(const char *szPath, uint32_t err);
    /* Non-zero cancels. */
    int (*pfnCancel)(void);
    /* The destination exists: 0 with another destination path in szBuf
     * (cbBuf 4096); ORVACopyIUniqueName has this form. */
    int (*pfnNewName)(const char *szPath, char *szBuf, int cbBuf);
    uint32_t nEAOption;         /* passed to the extended-attribute copy as withFolder */
    uint32_t uidDefault;        /* owner of root's copies when not kept; 0: 1024 */
    uint32_t gidDefault;        /* group likewise; 0: 100 */
    uint32_t fNoMediaIndex;     /* the extended-attribute copy tells no media indexer */
} ORVACOPYOPT;

/* ---- Files ---------------------------------------------------------------
 * All return 0 or -1 with the error record set (codes above, 0x0D00 bad
 * argument, 0x0200 no memory, 0x0300 permission, 0x0900 open, 0x2900 no
 * space, 0x8400 read-only file system, 0xC300 name too long). */

/* Copies (or moves) one file with the file-creation mask 0, queues the
 * destination for the file index, then clears the source's archive bit and
 * enforces ACL inheritance when asked. An existing destination without
 * fOverwrite and pfnNewName is left alone (0); so is a copy onto the source
 * itself or its hard link. A cancel seen during the byte copy gives 0 with
 * the partial destination removed; a failed or cancelled copy never removes
 * the source. Before a move removes its source the copy is synced. */
int ORVACopyFile(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt);
/* The worker: dstType is the destination's ORVAGetFSType code (-1: look it
 * up), fIndex the extended-attribute copy's file-index flag. */
int ORVACopyIFileCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int dstType, int fIndex);
/* Copies cbSize bytes from fdSrc's position to fdDst's in passes of at most
 * 1 MiB (copy_file_range where the kernel offers it, else a buffer), asking
 * pfnCancel (0xA600) before and reporting pfnProgress after each pass. An
 * early end of the source ends it with success. 0 or -1 (0x0600 I/O error,
 * 0x2900, 0x2400, 0x3B00 a short or empty write, 0x8000). */
int ORVACopyFileCopyFd(int fdSrc, int fdDst, uint64_t cbSize, void (*pfnProgress)(uint64_t, uint64_t),
                       int (*pfnCancel)(void));
/* Writes all cb bytes (a write of 0 bytes counts as failed: -1 with errno
 * 0). The count, or -1. */
int64_t ORVACopyIWriteAll(int fd, const void *pBuf, uint64_t cb);
/* Opens szPath and returns the descriptor when it is a regular file, with
 * *pSt filled; else -1 (0x0D00 NULL arguments, 0x0900 the open failed,
 * errno telling why; a non-regular file is closed with errno EISDIR for a
 * folder, else EINVAL). */
int ORVACopyOpenAndCheckIsRegular(const char *szPath, int flags, int mode, struct stat *pSt);
/* The first of "<path before the last dot> (N).<ext>" (or "<path> (N)"),
 * N 1 to 98, that does not exist, into szBuf. 0, or -1 (0x0200, 0x0D00 a
 * candidate does not fit; nothing recorded when all 98 are taken). */
int ORVACopyIUniqueName(const char *szPath, char *szBuf, int cbBuf);

/* Runs ORVA_COPY_ACL_TOOL with szVerb on the nFd (1 or 2) entries open at
 * rgFd, named "/proc/self/fd/N" and inherited for its run alone: the tool
 * acts on the entries held, never on a name it would look up again. As
 * OLIBCProcExec. */
int ORVACopyIAclTool(const char *szVerb, const int *rgFd, int nFd);

/* ---- Folder trees -------------------------------------------------------- */

/* Copies (or moves) the folder szSrc to szDst with the file-creation mask 0:
 * regular files and folders only, never "@eaDir", "@tmp",
 * ".OrvatechWorkingDirectory" (any case) nor names beginning with "._".
 * An existing destination folder is copied into. Onto itself: 0, nothing
 * done; a destination inside the source: -1 (0x0D00) before anything is
 * made. Without fStopOnError failed entries are skipped and the result is 0. */
int ORVACopyDirectory(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt);
/* The worker with both ORVAGetFSType codes and the file-index flag. */
int ORVACopyIDirCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType, int dstType,
                     int fIndex);
/* 1 when the path lies below the top folder of a share ("/volume...", at
 * least three components), else 0. */
int ORVACopyIIsBelowShareTop(const char *szPath);
/* ORVACopyDirectory that fails (-1) also when an entry was skipped or a
 * cancel was answered (0xA600): only such a copy may replace its source. */
int ORVACopyIDirWhole(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt);
/* syncfs of the file system holding the folder szPath (a link or anything
 * but a folder is refused, never waited on): 0, or -1 with errno. */
int ORVACopyISyncFs(const char *szPath);

/* Moves a share's folder to another volume: a whole copy is built in
 * "@tmp" of the destination's parent, moved into place (mode 0777) once
 * complete, and the source removed unless fKeepSource. Equal or nested
 * paths are refused (0x0D00); a copy that skipped or cancelled anything
 * fails (the staged copy removed, the source kept). A folder already at the
 * destination keeps what it holds: the copy goes in beside it. 0 only when
 * the whole source arrived (and, moved, is gone); else -1 (0x3900: entries
 * kept in the source). */
int ORVACopyDirToExternal(const char *szSrc, const char *szDst, int fKeepSource, const ORVACOPYOPT *pOpt);
/* Step one: the copy into "<parent of szDst>/@tmp/<last component of szSrc>";
 * "@tmp" is made anew, writable by all and sticky (01777). */
int ORVACopyIDirToTmp(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt);
/* Step two: the move of "<parent of szDst>/@tmp/<last component of
 * szDst>" to szDst (ORVACopyIPlaceStaged), mode 0777, the source removed
 * unless fKeepSource (ORVACopyIRemoveMovedSource). Only a folder in root's
 * own "@tmp" (made sticky) is moved, and the mode and the sync go to it
 * only when it stands at szDst; anything else there is refused (0x3A00,
 * logged, nothing followed or waited on, the source kept). */
int ORVACopyIDirFromTmp(const char *szSrc, const char *szDst, int fKeepSource);

/* The staging of a move: the whole copy (as ORVACopyIDirWhole) of the
 * folder szSrc into szStaged, the folder szName of root's "@tmp" open at
 * fdTmp, on disk, with a record of every entry it took (the source as it
 * was before it was read: device, inode, size, modification and change
 * time; the copy's inode) kept beside it as root's own file, named by the
 * staged folder's inode. *pstStaged: the staged folder. 0, or -1 with the
 * copy's code (0x3B00 when not whole, 0xA600 cancelled). */
int ORVACopyIDirStage(const char *szSrc, const char *szStaged, int fdTmp, const char *szName,
                      const ORVACOPYOPT *pOpt, struct stat *pstStaged);
/* Puts the staged folder szName (ShareTmpStagedPlace's arguments) at szTo
 * in the folder fdTo, never over anything: renamed there when the name is
 * free; into a folder standing there, entry by entry where names are free
 * (folders merged, a file whose name is taken counting as arrived only
 * when the file there holds the same bytes; what does not go stays
 * staged, renamed aside as "<szName>.<seconds>", logged), *pfMerged then
 * 1 (2: something stayed staged); an empty folder there is removed first.
 * The destination folder's descriptor with *pSt, or -1 with errno (ENOTDIR: a link or no folder there). */
int ORVACopyIPlaceStaged(int fdTmp, const char *szName, const struct stat *pstTmp, const struct stat *pstStaged,
                         int fdTo, const char *szTo, struct stat *pSt, int *pfMerged);
/* Removes the source szSrc of a move whose staged copy (pstStaged, its
 * record in root's "@tmp" open at fdTmp) is in place at szDst (open at
 * fdDst) and on disk: only the entries the copy took, each where its copy
 * arrived and while it is the very entry read and unchanged since (device,
 * inode, size, modification and change time to the nanosecond); its
 * attribute data as the direct move moves it (what did not arrive stays);
 * folders the copy made once emptied, the top last. Everything else stays.
 * The record is used up. 0 when the source is gone, else -1 (0x3900). */
int ORVACopyIRemoveMovedSource(const char *szSrc, const char *szDst, int fdDst, int fdTmp,
                               const struct stat *pstStaged);
/* Clears the staged name szName of root's "@tmp" open at fdTmp (szStaged
 * its path) for a new copy: a whole staged copy left there (one with its
 * record: it may be the only copy of what it holds) is renamed aside as
 * "<szName>.<seconds>[.<n>]" and kept, logged; anything else is removed
 * (SHAREIRemoveDir). 0, or -1 when something still stands there. */
int ORVACopyIStagedClear(int fdTmp, const char *szName, const char *szStaged);
/* A direct move in two steps with the copy's record held by the caller:
 * the whole copy (as ORVACopyIDirWhole) of szSrc into szDst, *ppTaken the
 * record (free it with ORVACopyITakenFree); then, once the copy is on
 * disk, the removal of the source (which may have been renamed meanwhile)
 * as ORVACopyIRemoveMovedSource removes it, the copy standing at szDst.
 * 0 or -1 each. */
typedef struct OrvaCopyTaken ORVACOPYTAKEN;
int ORVACopyIDirTake(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, ORVACOPYTAKEN **ppTaken);
int ORVACopyIRemoveTaken(const char *szSrc, const char *szDst, const ORVACOPYTAKEN *pTaken);
void ORVACopyITakenFree(ORVACOPYTAKEN *pTaken);
/* Drops the record of the staged folder pstStaged from root's "@tmp" open
 * at fdTmp (a move that keeps its source, or a staged copy removed). */
void ORVACopyIStagedRecordDrop(int fdTmp, const struct stat *pstStaged);

#ifdef __cplusplus
}
#endif

#endif
