/* Shared folders: the record and the look-ups other subsystems call. */
#ifndef ORVA_SHARE_H
#define ORVA_SHARE_H

#include <stdint.h>
#include <sys/types.h>

#include <stddef.h>
#include <stdio.h>

#include "orva/bdb.h"
#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A shared folder: one heap block, this header followed by the strings it
 * points to; freed with ORVAShareFree. */
typedef struct {
    char *szName;          /* share name; never empty */
    char *szComment;
    char *szPath;          /* absolute path of the folder */
    char *szInvalidUsers;  /* names and "@"groups denied any access, comma-separated */
    char *szWriteList;     /* names with read-write access */
    char *szReadList;      /* names with read-only access */
    int32_t fType;         /* everybody else: 1 read-only, 2 read-write, 4 no access */
    int32_t browseable;    /* 1 listed, 0 hidden */
    int32_t ftpDisable;    /* 1 listing, 2 modifying, 4 downloading disabled over FTP */
    uint32_t status;       /* status bits */
    uint32_t cbCapacity;   /* bytes allocated for the whole block */
    uint32_t cbLength;     /* bytes of the block in use */
    int32_t cbEncKey;      /* 16 or 32 */
} ORVASHARE;

/* Status bits of ORVASHARE.status. */
#define ORVA_SHARE_ENC_MASK        0x003  /* 0 plain, 2 encrypted and mounted, 3 locked */
#define ORVA_SHARE_ENC_MOUNTED     0x002
#define ORVA_SHARE_ENC_LOCKED      0x003
#define ORVA_SHARE_AUTODECRYPT     0x004
#define ORVA_SHARE_FORBIDDEN       0x008
#define ORVA_SHARE_SERVICE         0x010
#define ORVA_SHARE_MEDIAINDEX      0x020
#define ORVA_SHARE_FILEINDEX       0x040
#define ORVA_SHARE_EDIT_ACL        0x080
#define ORVA_SHARE_RECYCLE_BIN     0x100
#define ORVA_SHARE_RECYCLE_ADMIN   0x200
#define ORVA_SHARE_HIDE_UNREADABLE 0x400

/* fType values and FTP-disable bits. */
#define ORVA_SHARE_FTYPE_RO   1
#define ORVA_SHARE_FTYPE_RW   2
#define ORVA_SHARE_FTYPE_NA   4
#define ORVA_SHARE_FTP_NO_LIST     1
#define ORVA_SHARE_FTP_NO_MODIFY   2
#define ORVA_SHARE_FTP_NO_DOWNLOAD 4

/* Share-type mask bits of ORVAShareEnum (valid masks 1 to 0x307). */
#define ORVA_SHARE_TYPE_USB 0x2
#define ORVA_SHARE_TYPE_SATA 0x4

/* Frees a record or any block the share module handed out; NULL allowed. */
void ORVAShareFree(void *pBlock);

/* Looks a share up by name: 0 with a new record, non-zero on failure. */
int ORVAShareGet(const char *szName, ORVASHARE **ppShare);

/* Pushes the names of the shares matching the type mask onto the existing
 * list; their number, below 1 for none or failure. */
int ORVAShareEnum(OLIBSZLIST **ppslNames, int mask);

/* A share record from the share map "/usr/orva/etc/share_right.map" for a
 * key (an external disk's GUID and "|", and for a partition the text after
 * the last "-" of its mount point): 1 with a new record; 2 with a record
 * whose display name names an existing share (0x1300); 0 when the map, the section
 * or its display name is missing (no record); -1 on failure. A section
 * holding "guid" leads to that guid's section, at most 8 links deep: a
 * longer chain (a loop) counts as no section (0, logged). */
int ORVAShareMapGet(const char *szKey, ORVASHARE **ppShare);

/* ---- Errors of the share module ---- */
#define ORVA_ERR_SHARE_BAD_NAME   0x1200  /* fails the share name rule */
#define ORVA_ERR_SHARE_EXISTS     0x1300
#define ORVA_ERR_SHARE_NOT_EXIST  0x1400
#define ORVA_ERR_SHARE_REMOVE_DIR 0x3900  /* a folder in the way could not be removed */
#define ORVA_ERR_SHARE_BAD_FTYPE  0x8000  /* guest ok / writeable pair of no type */
#define ORVA_ERR_SHARE_BAD_PATH   0x9A00  /* not an absolute path */
#define ORVA_ERR_SHARE_NO_FTYPE   0xB600
#define ORVA_ERR_SHARE_NOT_VOLUME 0xBE00  /* not below "/volume" */

/* ---- The record ---- */
/* A new compact record holding copies of pSrc's strings (NULL or empty ones
 * take no room). NULL on failure: 0x0D00 (NULL source, name or path, a
 * negative fType, browseable or ftpDisable, CR or LF in the comment, path or
 * a list: they would become lines of smb.conf), 0x1200 (name rule), 0x9A00
 * (path not absolute), 0x0200. */
ORVASHARE *ORVAShareAlloc(const ORVASHARE *pSrc);

/* The database value of a record: 4 zero bytes, the 52-byte header (all
 * words 32-bit big-endian; string offsets counted from byte 4; word 44 the
 * value's length, word 48 52 + string bytes), then the strings, packed as
 * ORVAShareAlloc packs them whatever block the record sits in. A new block
 * of word 44's bytes (free it with ORVAShareFree), or NULL (0x0D00, 0x0200). */
#define ORVA_SHARE_PACKED_HDR 56
void *ORVAShareDBPack(const ORVASHARE *pShare);
/* Turns a value of cbValue bytes back into a record in *ppShare, reusing the
 * block there when it is large enough (grown otherwise; capacity becomes the
 * block's size). A value whose length, header words, offsets or strings do
 * not hold together is refused (0x0A00). 0, or -1 (0x0D00, 0x0A00, 0x0200). */
int ORVAShareDBUnPack(const void *pValue, size_t cbValue, ORVASHARE **ppShare);

/* ---- Share names ---- */
/* 1 when the name may name a share: 1 to 32 characters of valid UTF-8,
 * ASCII letters, digits, ".-_ " and non-ASCII, not beginning with a blank or
 * "-", not ending with a blank; else 0 (nothing recorded). */
int BlOLIBIsShareName(const char *szName);
/* The name's kind: -1 NULL, 18 eSATA disk share, 10 USB disk share, 8 any
 * other name on a model without internal disks, 2 reserved or system name,
 * 1 share of a supported service, 0 other. */
int ShareNameTypeGet(const char *szName);
/* Service capabilities of the factory settings, read once per process:
 * 1 "supportweb", 2 "supportphoto", 4 "supportmediaservice", 8 "netbkp",
 * 16 "supportsurveillance", 32 "supportitunes"; 1 when "yes". */
int ShareServiceSupported(int bit);
int ShareCapabilityIsYes(const char *szKey);
/* 1 for "@name@" forms (first byte "@" and the last "@" at the end). */
int ShareNameIsAtForm(const char *szName);

/* ---- The share database "/tmp/.db.orvashare.2661" ----
 * The cache of the share sections of "/usr/orva/etc/smb.conf": one packed
 * record per share under its UTF-8 upper-cased name with its NUL; the
 * reserved sections as string lists under "#GLOBAL", "#HOME", "#PRINTERS".
 * No function here takes a lock: callers hold lock_smb (shared 0x45 to read,
 * exclusive 0x46 to change). */
#define ORVA_SHAREDB_PATH "/tmp/.db.orvashare.2661"
#define ORVA_SHAREDB_MIN_SIZE 8192
#define ORVA_SMB_CONF "/usr/orva/etc/smb.conf"

typedef struct {
    OLIBBDB *pDb;
} ORVASHAREDB;

/* The live database, rebuilt when missing, small or stale; NULL on failure.
 * A handle that opens is returned even when its check failed. */
ORVASHAREDB *ORVAShareDBOpen(void);
/* 0, or -1 (0x0D00; a failed engine close: see OLIBCBdbClose). */
int ORVAShareDBClose(ORVASHAREDB *pShareDb);
/* Opens the file at szPath into a new handle replacing *ppShareDb; a file
 * other than the live one that does not exist is created and built from
 * smb.conf. 1 built, 0 opened, -1 (*ppShareDb unchanged). */
int ORVAShareDBOpenFile(ORVASHAREDB **ppShareDb, const char *szPath);
/* 0 current, 1 rebuilt or reopened (the handle then holds the new file), -1. */
int ORVAShareDBCheckAndRebuild(ORVASHAREDB **ppShareDb);
/* Builds a new database from smb.conf in a private folder of "/tmp" and
 * renames it live. 0, or -1 (0x0900 build failed, 0x0300 or 0x2800 rename
 * failed; the live file is then the old one). */
int ORVAShareDBRebuild(void);
/* Stores the record under its upper-cased name. With szOldName the old key is
 * replaced (deleted only after the new record was packed, put back when the
 * store fails); without, a stored name fails (0x1300). 0, or -1 (0x0D00,
 * ORVAShareAlloc's codes, 0x1300, the store's codes). */
int ORVAShareDBSet(ORVASHAREDB *pShareDb, const char *szOldName, const ORVASHARE *pShare);
/* 0, or -1 (0x0D00, upper-casing failed, 0x2000 not stored). */
int ORVAShareDBDelete(ORVASHAREDB *pShareDb, const char *szName);
/* 1 when the key (cchKey bytes, its NUL not counted) is stored, else 0
 * (0x1400; 0x0D00 for a bad argument). Text that is not UTF-8 is no name. */
int ORVAShareDBCheckExists(ORVASHAREDB *pShareDb, const char *szKey, int cchKey);
/* The stored share of the name (any case) into *ppShare (reused/grown).
 * 0, or -1 (0x0D00, 0x1400). */
int ORVAShareDBGet(ORVASHAREDB *pShareDb, const char *szName, ORVASHARE **ppShare);
/* The next share in key order, "#" keys skipped. 0, or -1 (0xB500 at the
 * end). A fresh handle walks from the first key. */
int ORVAShareDBCursorGet(ORVASHAREDB *pShareDb, ORVASHARE **ppShare);

/* ---- smb.conf both ways ---- */
/* Fills the open, empty database being built from smb.conf. Sections with
 * bad text are dropped (logged); a failure of anything else (read, the user
 * or group database, memory, a store other than a duplicate name, the sync
 * time) fails the build. 0 or -1. */
int ORVAShareDBBuild(FILE *fpConf, ORVASHAREDB *pShareDb);
/* Rewrites smb.conf from the whole database through the safe rewrite and
 * stamps its time as the sync time. 0 or -1 (smb.conf unchanged). */
int ORVAShareDBDump(ORVASHAREDB *pShareDb);
/* The text after the first "[" up to the last "]", cut to cbBuf. 0 or -1. */
int ORVAShareParseSectionName(const char *szLine, char *szBuf, int cbBuf);

/* ---- Share helpers without the database ---- */
/* 0x10 when the name is a supported service's, plus 0x20 for the default
 * service shares. */
uint32_t ORVAShareServiceStatusGet(const char *szName);
/* 1 for "photo", "video", "music", "homes" in any case, else 0. */
int ORVAShareIsDefaultServiceShare(const char *szName);
/* The folder-state check ORVAShareCheckFolderState is the network library's
 * (orva/service.h): its service links ask it, below the shares. */
/* The volume part of a share path ("/volume1/photo" gives "/volume1"), cut
 * to the buffer. 0, or -1 (0x0D00, 0xBE00 not below "/volume"). */
int ORVAShareVolPathGet(const char *szSharePath, char *szVolPath, int cbVolPath);
int ORVAShareStatusIsNormal(uint32_t status);
int ORVAShareStatusIsLocked(uint32_t status);
/* "normal", "encrypt", "decrypt" or "other" into the buffer; 0, or -1 (0x0D00). */
int ORVAShareStatusTextGet(uint32_t status, char *szBuf, int cbBuf);

/* ---- Look-ups ----
 * Each takes lock_smb shared (5 s), opens the live database and closes it
 * again. ORVAShareGet (declared above): by name in any case; 0 with the
 * record in *ppShare (a block there is reused or grown; the caller frees it,
 * also after a failure), or -1 (0x0D00, 0x0400, 0x0900, 0x1400). */
/* Attribute type of the look-ups by attribute: the share whose path holds
 * the given path (the path itself or below it, whole components). */
#define ORVA_SHARE_ATTR_PATH 1
/* The first share in key order whose path holds szShareAttr; as
 * ORVAShareGet. */
int ORVAShareGetByAttrStr(const char *szShareAttr, int type, ORVASHARE **ppShare);
/* The same on an open database, walking it from its first key. 0, or -1
 * (0x0D00 also for another type, 0x1400 none matches, a read error's code). */
int ORVAShareDBGetByAttrStr(ORVASHAREDB *pShareDb, const char *szShareAttr, int type, ORVASHARE **ppShare);
/* 1 when the share's path is szAttr or a folder above it, else 0. */
int ShareAttrMatch(const ORVASHARE *pShare, const char *szAttr, int type);

/* ---- Readers of the file index and the recycle bin ---- */
/* The file-index files of a share, beside its folder in the attribute area
 * (EAPath's folder mode of the share's path). */
#define ORVA_SHARE_FINDEX_DB    "ORVA@.fileindexdb"
#define ORVA_SHARE_FINDEX_QUEUE "ORVA@file_index_queue"
/* The paths of a share's file-index database ".../@eaDir/<share>/
 * ORVA@.fileindexdb" and change queue ".../@eaDir/<share>/
 * ORVA@file_index_queue": their length, or -1 (0x0D00, the look-up's codes,
 * 0xC300 when the buffer is too small). */
int ORVAShareFIndexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen);
int ORVAShareFIndexQueuePathGet(const char *szName, char *szOutQuenePath, int cbOutLen);
/* 1 when the path lies in a recycle bin ("#recycle" at the top of its
 * share, or in a user's home folder of a "homes" share), else 0 (0x0D00
 * recorded for a bad path or one outside every share). */
int ORVAShareIsInRecycleBin(const char *szPath);

/* ---- Enumeration ----
 * ORVAShareEnum (declared above) pushes onto the existing list the names of
 * the shares matching any bit of the mask, in the order of their upper-cased
 * names; their number, or -1 (0x0D00, 0x0400, 0x0900, a read error's code).
 * A mask outside 1..0x307 lists nothing. */
#define ORVA_SHARE_TYPE_INTERNAL 0x1    /* not USB or eSATA, not encrypted */
#define ORVA_SHARE_TYPE_LOCKED   0x100  /* encrypted and locked */
#define ORVA_SHARE_TYPE_MOUNTED  0x200  /* encrypted and mounted */
/* 0 when the share matches the mask, -1 otherwise (0x0D00 for NULL or a mask
 * outside 1..0x307). */
int ORVAShareDBEnumTypeMatched(const ORVASHARE *pShare, int mask);
/* 1 when the share's path begins with "/volumeUSB" ("/volumeSATA"), else 0
 * (also when it cannot be looked up). May run while this process holds
 * lock_smb. */
int ORVAShareIsUSBShare(const char *szName);
int ORVAShareIsSATAShare(const char *szName);

/* ---- The share right map "/usr/orva/etc/share_right.map" ---- */
#define ORVA_SHARE_MAP "/usr/orva/etc/share_right.map"
/* 1 when the name's share is kept in the map: an external-disk name, any
 * name on a model without internal disks, or any name when the board
 * reports the share-map capability; else 0 (also for NULL). The name's kind
 * (ShareNameTypeGet) into *pKind when asked. */
int ShareNameNeedsRightMap(const char *szName, int *pKind);
/* Writes (or renames, szOldName to pShare's name) the map entry of a share
 * from its smb.conf section, with "display name" and, once media indexing
 * was on, "indexed"="yes"; under the disk's guid (given or kept in the
 * share's link) with a "guid" link section named after the share. Internal
 * shares that need no map are left out (0). 0, or -1 (0x0D00, 0x2000 no
 * such smb.conf section, 0x0900 the map cannot be made, the writers' codes). */
int ORVAShareMapSet(const char *szOldName, const ORVASHARE *pShare, const char *szGuid);

/* The key of a name: its UTF-8 upper-cased form with the NUL, into a
 * OLIB_BDB_KEY_NAME_SIZE buffer. The key's length with the NUL, or -1. */
int ShareIKeyOfName(const char *szName, char *szKey);

/* ---- Share folder helpers ----
 * The removals and the move act only on a folder below a volume mount point
 * (ORVAVolumePathIsOnVolume of orva/volume.h), and never leave its file
 * system. */

/* Removes the tree at szPath with "/bin/rm" without leaving its file
 * system. The exit status of rm, or -1 when it could not be run. */
int ShareDirRemoveTree(const char *szPath);
/* Makes szPath a folder of the mode (umask applies); an existing folder is
 * kept with fKeepExisting, else removed first. 0, or -1 (0x0D00 also for
 * removal refused, 0x3900 removal failed, 0x2900 disk full, 0x3C00). */
int ORVAShareSetDestFolder(const char *szPath, int fKeepExisting, mode_t mode);
/* Renames the folder into its volume's "@tmp" as "<name>.<seconds>", the
 * new path into szMovedPath. 0, or -1 (0x0D00, 0x9A00 not "/volume...",
 * 0x2900, 0x8400, 0x3C00 making "@tmp", 0x8400 or 0x3A00 the rename). */
int ORVAShareMove2Tmp(const char *szPath, char *szMovedPath, int cbMovedPath);
/* Opens root's staging folder "@tmp" (szTmp) without following a link or
 * waiting on anything planted there. A missing one is made, when modeMade is
 * not 0, with exactly that mode; an existing one must be a folder of the
 * caller's (effective user), and one its group or others may write gets
 * the sticky bit, so that no one renames or replaces an entry of another
 * there. Its
 * descriptor (close-on-exec), or -1 with errno (ENOTDIR or EPERM: refused,
 * logged; ENOENT missing; mkdir's errno, not logged); no code recorded but
 * 0x0D00 for a NULL or empty path. */
int ShareTmpDirOpen(const char *szTmp, mode_t modeMade);
/* Opens the folder szPath (relative to the folder fdAt, or AT_FDCWD) that
 * root staged in "@tmp" (pstTmp: that folder's stat) or moved from there:
 * a folder on "@tmp"'s file system, never through a link or waiting on a
 * FIFO at the name, and the very folder *pstStaged when that is given. Its
 * descriptor (close-on-exec) with *pSt filled, or -1 with errno (ELOOP for
 * a link, ENOTDIR for anything else refused); nothing logged or recorded. */
int ShareTmpStagedOpen(int fdAt, const char *szPath, const struct stat *pstTmp, const struct stat *pstStaged,
                       struct stat *pSt);
/* Moves the folder szName that root staged in its "@tmp" (fdTmp, pstTmp its
 * stat) to szTo in the folder fdTo, through a folder of root's alone made in
 * "@tmp" for the move, where it is opened as ShareTmpStagedOpen opens it
 * (pstStaged: the very folder, when given) before it goes on: nothing else
 * ever reaches szTo, and never over anything standing there (EEXIST or
 * ENOTEMPTY). What is refused there, or stays after a failed last
 * rename, is taken out (a folder back to "@tmp" as szName when that name is
 * free, anything else removed). The moved folder's descriptor (close-on-exec)
 * with *pSt filled, or -1 with errno (ELOOP or ENOTDIR refused, else the
 * failed call's); only failures to take out or clean up are logged; 0x0D00
 * for NULL arguments. */
int ShareTmpStagedPlace(int fdTmp, const char *szName, const struct stat *pstTmp, const struct stat *pstStaged,
                        int fdTo, const char *szTo, struct stat *pSt);
/* Removes the folder tree (nothing with bit 0x1 of type; other paths left
 * alone). 1, failures only recorded (0x0B00); -1 with 0x0D00 for bad
 * arguments. */
int SHAREIRemoveDir(const char *szPath, int type);

/* Switches a share's file index on (fOn 1: a new empty database from the
 * schema, a full indexing queued, the daemon told) or off (daemon told,
 * database and queue removed). 0, or -1 (0x0D00, 0xD100 not supported, the
 * look-up's codes, -1 alone for a USB or eSATA share). */
int ORVAShareFIndexSet(int fOn, const char *szName);

/* Share set, share delete and the recycle-bin switches are the share-changes
 * library's (orva/share_set.h): they move data through the copy library. */

#ifdef __cplusplus
}
#endif

#endif
