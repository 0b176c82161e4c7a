/* Volume paths. */
#ifndef ORVA_VOLUME_H
#define ORVA_VOLUME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Volume kinds, one bit each so callers can ask for several with a mask;
 * the first two are the internal kinds. */
#define ORVA_VOLUME_KIND_INTERNAL 1 /* "/volume" followed by its number */
#define ORVA_VOLUME_KIND_X        2 /* "/volumeX" followed by its number */
#define ORVA_VOLUME_KIND_USB      4 /* "/volumeUSB..." */
#define ORVA_VOLUME_KIND_SATA     8 /* "/volumeSATA..." */

/* A parsed volume path. */
typedef struct {
    int32_t number;
    uint32_t kind;
} ORVAVOLPATH;

/* Classifies szPath by its prefix: 1 with *pVolPath filled when it is a
 * volume path ("/volume1/photo" is volume 1; "/volume" alone is volume 0),
 * 0 when it is not (logged at debug priority, no error recorded), -1 with
 * 0x0D00 when an argument is null. */
int ORVAVolumePathParse(const char *szPath, ORVAVOLPATH *pVolPath);

/* 1 when szPath is a volume mount point ("/volume", "/volumeX", "/volumeUSB"
 * or "/volumeSATA" and a number) followed by one or more components, none
 * empty, "." or "..", no symbolic link on the way (the path, or its parent
 * while it is missing, resolves to itself) and no backslash at the end;
 * else 0. Nothing is recorded. Every setter of a folder that must lie on a
 * volume asks this before storing or using the path. */
int ORVAVolumePathIsOnVolume(const char *szPath);

/* The same rule for a path whose folders are made later (a service link, a
 * LUN file, a move's destination): any trailing components may be missing,
 * the part that exists resolves to itself below an existing volume mount. */
int ORVAVolumePathWillBeOnVolume(const char *szPath);

/* ---- External disk volumes ---------------------------------------------
 * USB and eSATA disks mounted under "/volumeUSB" and "/volumeSATA" and a
 * number (external volume numbers are below 10: share names take the one
 * character after the prefix). Sizes are MiB. */

/* Partition entries of ORVAVOLPARTSINFO; further mounts of one disk are left
 * out with a log line. */
#define ORVA_VOL_PARTS_MAX 512

/* State of a partition entry or external volume. */
#define ORVA_EXTVOL_STATE_NORMAL  0
#define ORVA_EXTVOL_STATE_CORRUPT 1  /* mounted with the "corrupt" option */
#define ORVA_EXTVOL_STATE_FAILED  2  /* its size or first sector cannot be read */

/* One mounted partition of an external disk. */
typedef struct {
    int32_t partNum;         /* digits after the disk's path in the mount's device; -1 whole disk */
    uint64_t ullTotalMiB;    /* rounded up */
    uint64_t ullUsedMiB;     /* total minus the available MiB rounded up */
    uint32_t state;          /* ORVA_EXTVOL_STATE_* */
    char szShareName[128];   /* the shared folder that stands for it */
    char szSharePath[128];
    char szFSType[64];       /* the mount's type; "fuseblk" as "ntfs" */
    char szTitle[64];        /* the name shown to the user */
    char szMountPoint[128];
    uint32_t mounted;        /* 1 */
} ORVAVOLPARTINFO;

/* A whole external disk with its mounted partitions. Large: allocate it on
 * the heap. */
typedef struct {
    uint64_t ullTotalMiB;    /* disk size */
    uint64_t ullUsedMiB;     /* 0 */
    uint32_t state;          /* 2 when its first sector or (USB) its size cannot be read */
    uint32_t isBackupDisk;   /* 1: a prepared backup disk */
    uint32_t count;          /* partition entries */
    int32_t diskNumber;      /* from the GUID tables; -1 unknown */
    char szTitle[64];
    char szBackupFS[64];     /* a backup disk without mounted partition: its file-system name */
    char *rgszShareName[ORVA_VOL_PARTS_MAX];  /* each entry's share name */
    ORVAVOLPARTINFO rgPart[ORVA_VOL_PARTS_MAX];  /* in mount-table order */
} ORVAVOLPARTSINFO;

/* A whole external disk seen as one volume. */
typedef struct {
    uint64_t ullTotalMiB;
    uint64_t ullUsedMiB;
    uint32_t state;          /* ORVA_EXTVOL_STATE_* */
    char szShareName[128];
    char szSharePath[128];
    char szFSType[64];
    char szTitle[64];
    char szMountPoint[128];
} ORVAEXTVOLINFO;

/* Their descriptions are the backup library's (orva/extvol.h): they ask the
 * share map and the USB-backup disk test. */


/* ---- Volume list ---------------------------------------------------------
 * The mounted data volumes: internal volumes are the storage spaces whose
 * reference is a volume path, external ones the file systems of USB and
 * eSATA disks. Kinds are ORVA_VOLUME_KIND_*; a mask of 3 asks for both
 * internal kinds. */

/* Disk container of a USB or eSATA volume filled by ORVAMountVolInfoGet
 * (internal volumes carry the space's ORVA_SPACE_DISKS_* value). */
#define ORVA_VOLUME_DISKS_EXTERNAL 8

/* One volume, also the node of a singly linked list (one zeroed heap block
 * per record; free the list with ORVAVolInfoListFree). */
typedef struct _tag_ORVAVOLINFOLIST {
    int32_t number;          /* from the path */
    uint32_t kind;           /* ORVA_VOLUME_KIND_* */
    uint32_t diskContainer;  /* internal: the space's; 8 from ORVAMountVolInfoGet of an external path; 0 from the USB and eSATA steps */
    int32_t fsType;          /* ORVA_FS_*; -1 not mounted; 0 from the USB and eSATA steps */
    char szDevice[32];       /* internal: the space's top layer device, else its path; empty from the USB and eSATA steps */
    uint32_t mounted;        /* 1 when a file system is mounted at the mount point */
    char szMountPoint[32];   /* "/volume1", "/volumeUSB1", ... */
    uint64_t ullAvail;       /* bytes available to users */
    uint64_t ullTotal;       /* bytes */
    uint32_t writable;       /* 1 when the volume may be written */
    struct _tag_ORVAVOLINFOLIST *pNext;
} ORVAVOLINFOLIST;

/* The internal volumes, by ascending volume number: a record per volume
 * space, mounted or not; writable only when mounted read-write and the space
 * is not unavailable (crashed array, volume group not normal, a build taking
 * it out of use). With fFirstOnly only the first space is listed. NULL both
 * when there is none and on failure (then the error record is set and the
 * failure logged); never a partial list. */
ORVAVOLINFOLIST *ORVAMountVolInfoEnum(int fFirstOnly);

/* The volume holding szPath (absolute; a volume path or any path below
 * one), copied into *pInfo (every field before pNext; pNext is left alone).
 * Internal paths: the record of ORVAMountVolInfoEnum of the first component
 * ("/volume1" of "/volume1/share/dir"); pInfo may be NULL to test only that
 * the volume exists. USB and eSATA paths: the file system mounted at the
 * first two components, else at the first, with disk container 8; pInfo may
 * not be NULL. 0; -1 with 0x0D00 (bad argument, no volume path), 0x0200,
 * 0x0600 (no such volume, or nothing mounted there). */
int ORVAMountVolInfoGet(const char *szPath, ORVAVOLINFOLIST *pInfo);

/* The list of all volumes, internal and external, is the backup library's
 * (ORVAMountVolAllEnum, orva/extvol.h). */

/* Frees the list (NULL allowed); returns NULL. */
ORVAVOLINFOLIST *ORVAVolInfoListFree(ORVAVOLINFOLIST *pList);

#ifdef __cplusplus
}
#endif

#endif
