/* Software-RAID (md) arrays: their information, status and members as the
 * kernel reports them, lists of arrays, the members' superblocks (read
 * through "/sbin/mdadm"), stopping arrays and wiping their superblocks. */
#ifndef ORVA_RAID_H
#define ORVA_RAID_H

#include <stddef.h>
#include <stdint.h>
#include <linux/raid/md_u.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Errors recorded by this module (besides 0x0D00, 0x0200, 0x0900, 0x0A00). */
#define ORVA_ERR_RAID_NO_ARRAY     0x0600  /* no array runs on the device */
#define ORVA_ERR_RAID_NO_SB        0x6100  /* an array without members has no superblock to read */
#define ORVA_ERR_RAID_KERNEL       0x8000  /* a kernel request failed */
#define ORVA_ERR_RAID_NO_DEV_DIR   0x9A00  /* a member directory without "dev-" */
#define ORVA_ERR_RAID_BAD_PATH     0xBE00  /* not an "/dev/md%d" path */

/* Level codes: single bits, so that masks select several levels. */
#define ORVA_RAID_LEVEL_0       1
#define ORVA_RAID_LEVEL_1       2
#define ORVA_RAID_LEVEL_5       4
#define ORVA_RAID_LEVEL_6       8
#define ORVA_RAID_LEVEL_10      16
#define ORVA_RAID_LEVEL_LINEAR  32

/* Array status. A RAID 10 array (md level 10) is always reported normal by
 * ORVARaidInfoGet, whatever its members. */
#define ORVA_RAID_STATUS_NORMAL    1
#define ORVA_RAID_STATUS_DEGRADED  2  /* members missing, no more than the level can lose */
#define ORVA_RAID_STATUS_CRASHED   4

/* Member states (one bit each). */
#define ORVA_RAID_DISK_NORMAL      1   /* in sync */
#define ORVA_RAID_DISK_FAULTY      2
#define ORVA_RAID_DISK_ERROR       4
#define ORVA_RAID_DISK_REBUILDING  8   /* a spare that holds a slot */
#define ORVA_RAID_DISK_SPARE       16  /* a spare without slot */

/* One member of an array, and the node of the member list. */
typedef struct ORVARAIDDISK {
    char szDevPath[128];        /* the member partition, "/dev/sda3" */
    uint32_t state;             /* ORVA_RAID_DISK_* */
    int32_t slot;               /* -1 for none */
    struct ORVARAIDDISK *pNext;
} ORVARAIDDISK;

/* Rebuild status: state 0 none; 1 rebuilding with done and total; 2
 * rebuilding with its total only. This unit always reports state 0. */
typedef struct {
    uint32_t state;
    uint64_t ullDone;
    uint64_t ullTotal;
} ORVARAIDREBUILD;

/* One array. */
typedef struct {
    int32_t mdNum;              /* 2 for "/dev/md2" */
    char szPath[128];           /* the array path as given */
    char szUuid[64];            /* not filled by ORVARaidInfoGet */
    uint32_t level;             /* ORVA_RAID_LEVEL_*; 0 for other md levels */
    int32_t majorVersion;       /* metadata versions */
    int32_t minorVersion;
    uint32_t status;            /* ORVA_RAID_STATUS_* */
    ORVARAIDREBUILD rebuild;
    uint64_t ullSize;           /* array device size, bytes */
    uint64_t ullMemberSize;     /* bytes used of each member; 0 for RAID 0 and linear */
    int32_t raidDisks;          /* member slots */
    int32_t activeDisks;
    int32_t spareDisks;
    ORVARAIDDISK *pDisks;       /* the members */
} RAID_INFO;

/* A list of arrays; ORVARaidListFree frees every RAID_INFO with it. */
typedef struct ORVARAIDLIST {
    RAID_INFO *pInfo;
    struct ORVARAIDLIST *pNext;
} ORVARAIDLIST;

/* Path modes of ORVARAIDFILTER. */
#define ORVA_RAID_PATH_ARRAY   1  /* szPath is an array path */
#define ORVA_RAID_PATH_MEMBER  2  /* szPath is a member disk or partition */

/* Filter of ORVARaidListSearch; unused fields NULL or 0. */
typedef struct {
    const char *szPath;
    const uint32_t *pStatusSelector;  /* 0: not rebuilding; 1: rebuilding RAID 1, 5 or 6 */
    const int32_t *pPartitionNum;     /* partition number of the first member */
    uint32_t pathMode;                /* ORVA_RAID_PATH_* */
} ORVARAIDFILTER;

/* New zeroed record, freed with ORVARaidInfoFree (members too); NULL on
 * failure. */
RAID_INFO *ORVARaidInfoAlloc(void);
void ORVARaidInfoFree(RAID_INFO *pInfo);

/* The array at szPath ("/dev/md%d"): 1 with a new record in *ppInfo; 0 when
 * no array runs on the device (0x0600, no record); -1 with the error
 * recorded (0x0D00, 0xBE00, 0x0200, 0x0900, 0x8000, 0x0600 from the size
 * request). Members in the reverse of their sysfs order. */
int ORVARaidInfoGet(const char *szPath, RAID_INFO **ppInfo);

/* The running arrays of "/sys/block/md*" as a new list in *ppList: their
 * number, or -1 (nothing handed out). */
int ORVARaidInfoEnum(ORVARAIDLIST **ppList);

/* "/dev/md%d" of every running array of "/sys/block/md*", pushed onto
 * *ppslPaths. Number pushed, or -1. */
int ORVARaidPathEnum(OLIBSZLIST **ppslPaths);

/* A deep copy, its members in reverse order; NULL on failure or for NULL. */
RAID_INFO *ORVARaidInfoDup(const RAID_INFO *pInfo);

/* Into an empty list the record becomes the head, otherwise it goes right
 * after the head (A, B, C pushed give A, C, B). 0; -1 (0x0D00, 0x0200). */
int ORVARaidListPush(ORVARAIDLIST **ppList, RAID_INFO *pInfo);
void ORVARaidListFree(ORVARAIDLIST *pList);

/* The first array that matches any given field of the filter, in list
 * order: 1 (the record in *ppInfo when not NULL), 0 when none, -1 for a NULL
 * filter (0x0D00). A path of mode 1 that differs skips the array whatever
 * else; selector 0 takes at once an array that is not rebuilding. */
int ORVARaidListSearch(const ORVARAIDLIST *pList, const ORVARAIDFILTER *pFilter, RAID_INFO **ppInfo);

/* 1 when an array runs on the device, 0 when none (0x0600), -1 on failure
 * (0x0D00, 0x0900, 0x8000). */
int ORVARaidIsDetected(const char *szPath);

/* Members. A member list is freed with ORVARaidDiskListFree. */
ORVARAIDDISK *ORVARaidDiskListAlloc(void);
void ORVARaidDiskListFree(ORVARAIDDISK *pList);
/* Puts the node at the head; a NULL list address or node sets 0x0200. */
void ORVARaidDiskListPush(ORVARAIDDISK **ppList, ORVARAIDDISK *pDisk);
/* The members of "/sys/block/md%d/md/dev-*" in reverse glob order into
 * *ppList (NULL when none); a member that cannot be read is left out. 0, or
 * -1 (0x0D00, 0xBE00, 0x8000). */
int ORVARaidDiskListGet(const char *szPath, ORVARAIDDISK **ppList);
/* One member from its sysfs directory (".../dev-hda3"): 0 with a new node
 * in *ppDisk, or -1 (0x0D00, 0x9A00, 0x0900, 0x0A00, 0x0200). */
int ORVARaidDiskCreate(const char *szDir, ORVARAIDDISK **ppDisk);
/* The first member on the same disk as szPath (partition numbers removed
 * from both): 1 (*ppDisk when not NULL), 0, or -1 for a NULL path (0x0D00). */
int ORVARaidDiskListSearch(const ORVARAIDDISK *pList, const char *szPath, ORVARAIDDISK **ppDisk);
/* Members whose state has a bit of the mask; 0 with 0x0D00 for an empty
 * list. */
int ORVARaidDiskCount(const ORVARAIDDISK *pList, uint32_t stateMask);

/* The status of an array from the kernel's information and its members
 * into *pStatus. 0, or -1 (0x0D00; an md level without code). */
int ORVARaidDecideStatus(const mdu_array_info_t *pArray, const ORVARAIDDISK *pDisks, uint32_t *pStatus);
/* Members a level can lose: RAID 0 and linear 0, RAID 1 raidDisks - 1,
 * RAID 5 1, RAID 6 2, RAID 10 raidDisks / 2; -1 for another code. */
int ORVARaidParityDiskCount(uint32_t level, int raidDisks);

/* The rebuild status of the array open at fd: always state 0 on this unit.
 * 0, or -1 for a bad descriptor or NULL (0x0D00). */
int ORVARaidRebuildStatusGet(int fd, ORVARAIDREBUILD *pRebuild);
/* Sums of the rebuild amounts of the arrays listed: 0, or -1 (0x0D00,
 * 0x0900). */
int ORVARaidRebuildProgressCaculate(const OLIBSZLIST *pslPaths, uint64_t *pullDone, uint64_t *pullTotal);

/* The superblock summary of one member, from "/sbin/mdadm -E". */
typedef struct {
    int32_t majorVersion;
    int32_t minorVersion;
    char szUuid[64];
    char szArrayPath[64];   /* "/dev/md%d" */
    uint32_t level;         /* ORVA_RAID_LEVEL_*; other names and none give RAID 5 */
    int32_t raidDevices;
    int32_t role;           /* slot; -1 for a spare */
    int32_t events;
} ORVARAIDSB;

/* Fills *pSb (zeroed by the caller) from the examine report of szDev: 1
 * when the tool printed anything, 0 when it printed nothing (no superblock,
 * whatever its exit status), -1 on failure (a report that cannot be read is
 * a failure). */
int ORVARaidSuperblockGet(const char *szDev, ORVARAIDSB *pSb);
/* The uuid of the running array szPath, from its first member's superblock
 * (at most cbUuid - 1 characters): 1; 0 when the array is not running; -1
 * (0x0D00; 0x6100 without members; a first member without superblock). */
int ORVARaidUuidGet(const char *szPath, char *szUuid, int cbUuid);
/* "/sbin/mdadm -S": 0 on exit status 0, else -1. */
int ORVARaidStop(const char *szPath);
/* Stops the array and wipes the superblocks that carry its uuid: 0 when it
 * was stopped (also when its first member had no superblock: nothing is
 * wiped then); -1 when it was not stopped, or when its uuid was found and a
 * wipe failed (the array stays stopped). */
int ORVARaidRemove(const RAID_INFO *pInfo);
/* Wipes the superblock of every "hd" partition of "/proc/partitions" whose
 * uuid is szUuid (other members keep theirs): 0 after the scan; -1 when the
 * scan cannot run or a wipe fails (the scan ends there). */
int ORVARaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUuid);
/* "/sbin/mdadm --zero-superblock": 0 on exit status 0, else -1. */
int ORVARaidZeroSuperblock(const char *szDev);

#ifdef __cplusplus
}
#endif

#endif
