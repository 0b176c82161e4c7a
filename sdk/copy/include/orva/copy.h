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
 * fails (the staged copy removed, the source kept). 0 or -1. */
int ORVACopyDirToExternal(const char *szSrc, const char *szDst, int fKeepSource, const ORVACOPYOPT *pOpt);
/* Step one: the copy into "<parent of szDst>/@tmp/<last component of szSrc>";
 * "@tmp" is made anew, writable by all and sticky (01777). */
int ORVACopyIDirToTmp(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt);
/* Step two: the rename of "<parent of szDst>/@tmp/<last component of
 * szDst>" to szDst, mode 0777, the source removed unless fKeepSource. Only
 * a folder in root's own "@tmp" (made sticky) is moved, and the mode and
 * the sync go to it only when it stands at szDst; anything else there is
 * refused (0x3A00, logged, nothing followed or waited on, the source kept). */
int ORVACopyIDirFromTmp(const char *szSrc, const char *szDst, int fKeepSource);
/* Removes the source szSrc of a move whose copy (the folder open at fdDst)
 * is in place and on disk: a file goes only where the copy holds a regular
 * file of its name (FAT-mapped with fFat), size and modification time, its
 * attribute data with it, a folder once emptied. 0, or -1 (0x3900) when an
 * entry the copy does not hold whole stayed; another failure to remove is
 * logged only. */
int ORVACopyIRemoveMovedSource(const char *szSrc, int fdDst, int fFat);

#ifdef __cplusplus
}
#endif

#endif
