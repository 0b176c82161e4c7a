/* File-system information: mounted file systems, directory sizes, resize and
 * format progress, directory paths, ext and reiserfs-variant probes. Mount
 * information comes from "/proc/mounts"; "aufs" mounts (the union root) are
 * never reported. */
#ifndef ORVA_FS_H
#define ORVA_FS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File-system type codes; the type bit of code n is 1 << n. */
#define ORVA_FS_REISERFS 0
#define ORVA_FS_VFAT     1
#define ORVA_FS_EXT3     2  /* also ext2, and ext4, tmpfs and NFS by statfs */
#define ORVA_FS_EXT4     3  /* only from the mount type or the superblock */
#define ORVA_FS_NTFS     4  /* also FUSE */
#define ORVA_FS_CIFS     5
#define ORVA_FS_HFSPLUS  6
#define ORVA_FS_ISO9660  7
#define ORVA_FS_UDF      8
#define ORVA_FS_TYPE_BIT(code) (1u << (code))
/* The type names in code order ("reiserfs", "vfat", ...), 10 bytes apart. */
#define ORVA_FS_TYPE_COUNT 9
extern const char g_rgszFSTypeName[ORVA_FS_TYPE_COUNT][10];

/* Access of ORVAFSINFO, and the bits of an ORVAFSENUMFILTER access mask. */
#define ORVA_FS_ACCESS_RW 1
#define ORVA_FS_ACCESS_RO 2

/* One mounted file system; a zeroed heap record freed with FSInfoFree. */
typedef struct {
    char szMountPoint[256];  /* as the caller asked for it */
    char szDevice[256];      /* the mounted device or source */
    uint64_t ullAvail;       /* bytes available to unprivileged users */
    uint64_t ullTotal;       /* total bytes */
    uint32_t access;         /* ORVA_FS_ACCESS_RW or ORVA_FS_ACCESS_RO */
    uint32_t fsType;         /* ORVA_FS_* */
} ORVAFSINFO;

/* Filter of ORVAFSPathEnum. */
typedef struct {
    const char *szPrefix;  /* NULL: any mount point; else it begins with this */
    uint32_t accessMask;   /* 0: any; else ORVA_FS_ACCESS_RW and/or ORVA_FS_ACCESS_RO */
} ORVAFSENUMFILTER;

/* Records for the mount points of the list, looked up in "/proc/mounts"
 * (exact names): *prgpInfo receives an array with one slot per item, NULL
 * for a mount point not mounted or not described (statfs failed, unknown
 * type). The type is ORVA_FS_EXT4 for a mount of type "ext4", else from the
 * statfs magic number. Returns the number of records; free each with
 * FSInfoFree and the array with free(). -1 on failure (*prgpInfo NULL). */
int FSInfoGetAll(const OLIBSZLIST *pslMountPoints, ORVAFSINFO ***prgpInfo);
/* The record of one mount point into *ppInfo (NULL when not mounted): 1, 0,
 * or -1 (*ppInfo unchanged). */
int FSInfoGet(const char *szMountPoint, ORVAFSINFO **ppInfo);
void FSInfoFree(ORVAFSINFO *pInfo);

/* Pushes the mount points that pass the filter (NULL: all) onto *ppslPaths,
 * in mount-table order. 0, or -1. */
int ORVAFSPathEnum(const ORVAFSENUMFILTER *pFilter, OLIBSZLIST **ppslPaths);

/* 1 when a file system is mounted at or below the path (one trailing "/"
 * ignored), 0 when none, -1 (0x0D00, 0x0100, 0x6A00 the mount table). */
int ORVAFSHasMountPoint(const char *szPath);

/* Unmounts, with "/usr/orva/bin/orvamount --remove", the mounts whose type
 * bit is in typeMask (only CIFS, ISO 9660 and UDF are ever unmounted) and
 * that are the path (mode other than 1: the first such mount) or lie at or
 * below it (mode 1), stopping at the first failure. 0, or -1 (0x0D00,
 * 0x0200, 0x0900). */
int ORVAFSIsoRemoteUnmount(const char *szPath, uint32_t typeMask, int mode);

/* Size of a directory tree in bytes, as "/usr/bin/du" measures it; 0 on
 * failure. */
uint64_t ORVAGetDirSize(const char *szPath);

/* Percentage of a running resize of the device, from
 * "/tmp/resize2fs.progress.<device>", read while a "resize2fs" process runs;
 * waits a second between checks and gives up when no such process is seen
 * five times running (four after a failed read) or after five failed reads.
 * 0, or -1 with *pflPercent 0. */
int ORVAFSExpandProgressGet(const char *szDev, float *pflPercent);

/* Bytes available to users on the file system holding the path; 0 on
 * failure. */
uint64_t ORVAGetFSAvailSize(const char *szPath);

/* Type code of the file system holding the path, by its statfs magic number
 * alone (ext4 answers ORVA_FS_EXT3); -1 when unknown or on failure. With
 * fUseCwd set, a NULL path or a missing one asks the working directory. */
int ORVAGetFSType(const char *szPath, int fUseCwd);

/* Total bytes of the regular files below an absolute directory path,
 * without following symbolic links and without names beginning with ".";
 * 0 on failure (0x0D00, 0xBE00 when it is no directory). */
uint64_t ORVAGetFullDirSize(const char *szPath);

/* Done and total block counts of a running format of the device, from
 * "/tmp/mkfs.progress.<device>". 0, or -1 (0x0D00, 0x0700 no file, 0x0900
 * also for one that is not root's own (orva/ownfile.h), 0x8100 not two
 * numbers). */
int ORVAFSMkfsStatusGet(const char *szDev, uint64_t *pullDone, uint64_t *pullTotal);

/* Makes the directory and its missing parents. Mode -1: 0777 under the
 * umask; any other mode is used as given. Owner and group -1 keep the
 * caller's effective ids; when either is given, every directory made gets
 * both (the missing one from the effective ids). A non-directory in the way
 * is replaced with fReplace, else the call fails (0x0800 and EEXIST for the
 * last component, 0xA100 and ENOTDIR for a parent). *ppszEnd, when given,
 * points into szPath where the walk stopped: its end on success, the end of
 * the failing component on failure. 0, or -1 (0x0D00, 0x0200, 0x3C00). */
int ORVAFSMkdirP(const char *szPath, const char **ppszEnd, int fReplace, uid_t uid, gid_t gid, int mode);

#define ORVA_FS_WORKDIR_REMAKE  0x1  /* folder of transient files: an untrusted one is made anew */
#define ORVA_FS_WORKDIR_REPLACE 0x2  /* a non-folder at the name is removed, not refused */

/* Root's working folder at a fixed name on a volume (a dump folder,
 * "@database", "@tmp", a service's data folder), where someone else may have
 * put something first. Opens szPath (its parent must exist) as a real
 * folder that neither group nor others may write, owned by uid and gid (-1:
 * the caller's effective ids). A missing one is made with exactly mode
 * (group and other write bits dropped). A link at the name is removed,
 * never followed; another non-folder is refused (ENOTDIR, 0x0800) unless
 * ORVA_FS_WORKDIR_REPLACE. An existing folder of uid or root that neither
 * group nor others may write is used as it is. Any other is, with
 * ORVA_FS_WORKDIR_REMAKE (uid the caller's), removed with its content and
 * made anew; else taken over in place with its content: owner uid, gid and
 * exactly mode. Removals and take-overs are logged. The folder's descriptor
 * (close-on-exec), or -1 with errno and 0x3C00 (logged; 0x0D00 arguments). */
int ORVAFSWorkDirOpen(const char *szPath, uid_t uid, gid_t gid, mode_t mode, int flags);

/* ext type from the device's superblock: 3 ext4 (extents), 2 ext2 or ext3,
 * -1 otherwise. */
int ORVAGetExtType(const char *szDev);
/* The same for the device behind a volume path (or a "/dev/" path). */
int ORVAGetExtTypeByVolPath(const char *szPath);

/* The type code of a file-system name, -1 for an unknown name. */
int ORVAGetFSIdByName(const char *szName);

/* Reads 512 bytes at sector * 512 of the device (a path beginning with
 * "/dev/" or a bare name): the disk library's ORVAReadOneSectorFromDev,
 * whose name its messages carry. 0; -1 with 0x0D00 (arguments), 0x0900
 * (open), 0x6C00 (short read) or, for a failed seek, no new code. */
int ORVAFSDevSectorRead(const char *szDev, uint64_t sector, void *pBuf);

/* 1 when the device holds the reiserfs variant's superblock, else 0. */
int ORVAFSIsRs2Fs(const char *szDev);

/* The device mounted at the "/volume..." mount point that holds the path
 * (a "/dev/" path is copied as it is). 0, or -1 (0x0D00, 0x0100 buffer too
 * small, 0x2A00 unresolvable path, 0x0900 mount table unreadable; none found:
 * no code). */
int ORVAFSVolPathToDevPath(const char *szVolPath, char *szDevPath, int cbDevPath);

#ifdef __cplusplus
}
#endif

#endif
