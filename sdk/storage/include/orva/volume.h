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

/* Describes the disk ("sdb") and its mounted partitions; fUSB 1 USB, 0
 * eSATA. 0; -1 on bad arguments (0x0D00) or when the mount table cannot be
 * read. */
int ORVAVolumePartsInfoGetByDev(const char *szDisk, ORVAVOLPARTSINFO *pInfo, int fUSB);

/* The USB disk as one volume (its first mount). 0; -1 on bad arguments or
 * when the mount table cannot be read. */
int ORVADiskUSBDevGetVolInfo(const char *szDisk, ORVAEXTVOLINFO *pInfo);

/* The eSATA disk as one volume; its share is the eSATA share whose path lies
 * at or below the mount point. 0; -1 on bad arguments, when the mount table
 * cannot be read or the share list cannot be allocated. */
int ORVASataGetVolInfo(const char *szDisk, ORVAEXTVOLINFO *pInfo);

#ifdef __cplusplus
}
#endif

#endif
