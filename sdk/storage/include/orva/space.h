/* Storage spaces: the storage locks (System V semaphores, one per action
 * type) that keep storage actions of several processes apart; space records
 * and their lists, filters and helpers; building files of spaces being made. */
#ifndef ORVA_SPACE_H
#define ORVA_SPACE_H

#include <stdint.h>

#include "orva/list.h"
#include "orva/lvm.h"
#include "orva/raid.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lock types, one bit each; a value with more than one bit names no lock.
 * Each has a lock file under "/tmp/space/lock/" whose ftok key (project id
 * 0) finds its semaphore. */
#define ORVA_SPACE_LOCK_BATCH             0x1u    /* "action_batch.lock" */
#define ORVA_SPACE_LOCK_LVM_VG            0x2u    /* "action_lvm_vg.lock" */
#define ORVA_SPACE_LOCK_ISCSI_PROGRESS    0x4u    /* "action_iscsi_progress.lock" */
#define ORVA_SPACE_LOCK_ISCSI_LUN_CONF    0x8u    /* "action_iscsi_lun_conf.lock" */
#define ORVA_SPACE_LOCK_ISCSI_TRG_CONF    0x10u   /* "action_iscsi_trg_conf.lock" */
#define ORVA_SPACE_LOCK_ISCSI_MAP_CONF    0x20u   /* "action_iscsi_mapping_conf.lock" */
#define ORVA_SPACE_LOCK_ISCSI_ACL_CONF    0x40u   /* "action_iscsi_acl_conf.lock" */
#define ORVA_SPACE_LOCK_SERVICE           0x80u   /* "action_service.lock" */
#define ORVA_SPACE_LOCK_LUNBKPFILE_CONF   0x100u  /* "action_lunbkpfile_conf.lock" */

/* Recorded when a storage lock is still taken when the time-out runs out. */
#define ORVA_ERR_SPACE_LOCK_TIMEOUT 0x2E00

/* Takes the lock of one type, waiting at most secTimeout seconds (0: one
 * attempt; -1: without limit; a signal handled meanwhile does not shorten
 * the wait). "/tmp/space" and "/tmp/space/lock" are made (0755) when
 * missing; an existing one must be a directory, not a link, owned by root or
 * the effective user. The lock file is made 0644 when missing, the semaphore
 * 0600 (only the user that made it can take the lock). The lock is not
 * counted: taking a type twice waits for oneself. The kernel releases it when
 * the holder exits. The semaphore id (0 or more), or -1: 0x0D00 for a type
 * that names no lock, 0x2E00 when the time ran out, other failures logged. */
int ORVASpaceLock(uint32_t type, int secTimeout);

/* Releases a lock taken by ORVASpaceLock. A negative id (the result of a
 * failed lock) only records 0x0D00, so callers may release unconditionally;
 * a failed release is logged. */
void ORVASpaceUnlock(int semid);

/* The lock file of the type, or null when no lock has that type (0 too). */
const char *ORVASpaceLockPathGet(uint32_t type);

/* ---- space records ------------------------------------------------------- */

/* Space types, one bit each so that filters can ask for several. */
#define ORVA_SPACE_TYPE_VOLUME  1   /* a file-system volume ("/volume...") */
#define ORVA_SPACE_TYPE_ISCSI   2   /* an iSCSI target space, or any other reference */
#define ORVA_SPACE_TYPE_POOL    4   /* a storage pool (volume group) */
#define ORVA_SPACE_TYPE_CACHE   8   /* an SSD cache */
#define ORVA_SPACE_TYPE_UNUSED  16  /* an array kept unused */

/* Status flags (bit mask). */
#define ORVA_SPACE_FLAG_CRASHED      1  /* an array of the space is crashed */
#define ORVA_SPACE_FLAG_DEGRADED     2  /* an array is degraded */
#define ORVA_SPACE_FLAG_VG_ABNORMAL  4  /* the volume group is not in normal state */
#define ORVA_SPACE_FLAG_OUT_OF_USE   8  /* a build task takes the space out of use */

/* Status values. */
#define ORVA_SPACE_STATUS_NORMAL    1
#define ORVA_SPACE_STATUS_SYNCING   2  /* an array resync or rebuild runs */
#define ORVA_SPACE_STATUS_BUILDING  3

/* Disk containers: where the space's disks are. */
#define ORVA_SPACE_DISKS_MIXED     1  /* internal and expansion-unit disks */
#define ORVA_SPACE_DISKS_INTERNAL  2
#define ORVA_SPACE_DISKS_EBOX      4  /* expansion-unit disks only */

/* State and progress of a space. */
typedef struct {
    uint32_t flags;            /* ORVA_SPACE_FLAG_* */
    uint32_t status;           /* ORVA_SPACE_STATUS_* */
    int32_t task;              /* syncing: 12 RAID 1, 13 RAID 5/6/10, else -1; building: the build task */
    uint32_t step;             /* building: the build step */
    uint64_t ullProgressDone;
    uint64_t ullProgressTotal; /* 0 when nothing runs */
    uint32_t builder;          /* building: pid of the builder */
} ORVASPACESTATUS;

/* One storage space, also the node of a singly linked list; a zero-filled
 * heap record from ORVASpaceInfoAlloc. */
typedef struct _tag_ORVASPACEINFO {
    char szPath[128];          /* "/dev/md%d", "/dev/vg%d", "<pool>/<lv>" or a disk */
    char szReference[257];     /* what the space carries */
    char szPoolPath[128];      /* the pool it is built on; else a copy of szPath */
    char szSnapOriginDev[128]; /* snapshot-origin layer device, or empty */
    char szTopLayerDev[128];   /* uppermost layer device, or empty */
    uint32_t devType;          /* 1 to 6 */
    ORVASPACESTATUS status;
    uint32_t diskContainer;    /* ORVA_SPACE_DISKS_* */
    uint32_t spaceType;        /* ORVA_SPACE_TYPE_* */
    uint32_t faultTolerance;
    uint64_t ullSize;          /* bytes */
    ORVAVGINFO *pVgInfo;       /* null, or one share of a reference-counted group */
    ORVARAIDLIST *pRaidList;   /* the space's arrays */
    struct _tag_ORVASPACEINFO *pNext;
} ORVASPACEINFO;

/* A record matches when it passes every field that is set (null fields are
 * not tested). Tests run in this order, the first failing one ends the check:
 * types, array path, reference, path, pool path, volume-group uuid, disk,
 * status, volume-group path. */
typedef struct {
    const char *szReference;   /* only space types 1, 2 and 8 can match */
    const char *szPath;
    const char *szDisk;        /* a member partition of the space */
    const char *szVgPath;
    const char *szVgUuid;
    const char *szArrayPath;
    const char *szPoolPath;    /* only spaces inside a pool can match */
    const uint32_t *pStatus;
    const uint32_t *pTypes;    /* a mask of space types */
} ORVASPACEFILTER;

/* The disk containers of a list of member disks. */
typedef struct {
    uint32_t container;        /* ORVA_SPACE_DISKS_* */
    int32_t internalCount;
    int32_t eboxCount;
} ORVASPACECONTAINER;

/* A new zero-filled record, or null (logged at debug priority). */
ORVASPACEINFO *ORVASpaceInfoAlloc(void);
/* Appends pInfo at the end of *ppList and ends the list after it: 0; -1
 * with 0x0D00 for a null argument. */
int ORVASpaceInfoPush(ORVASPACEINFO **ppList, ORVASPACEINFO *pInfo);
/* Frees every record of the list (null allowed) with its arrays and its
 * share of the volume group. */
void ORVASpaceInfoFree(ORVASPACEINFO *pList);
/* The number of records. */
int ORVASpaceInfoCount(const ORVASPACEINFO *pList);
/* Takes pInfo out of *ppList and clears its next: pInfo, or null when it is
 * not in the list or an argument is null. */
ORVASPACEINFO *ORVASpaceSplitFromList(ORVASPACEINFO **ppList, ORVASPACEINFO *pInfo);
/* 1 for null or when the flags hold a crashed array, an abnormal volume
 * group or a build that takes the space out of use; 0 otherwise. */
int ORVASpaceIsUnavailable(const ORVASPACEINFO *pInfo);
/* The size in bytes of the block device: 0; -1 (0x0D00; 0x0900 when it
 * cannot be opened; a device that does not answer the size request). */
int ORVASpaceDeviceSizeGet(const char *szPath, uint64_t *pullSize);
/* Counts internal and expansion-unit disks of the paths (others are not
 * counted): 0 with *pResult; -1 for null arguments or when both counts are
 * 0 (*pResult untouched). */
int ORVASpaceDiskListContainerType(const OLIBSZLIST *pslDisks, ORVASPACECONTAINER *pResult);
/* Makes "/tmp/space" (0755, whatever the umask, which is left alone) or
 * accepts it when it is a directory, not a link, owned by root or the
 * effective user: 0, or -1. */
int ORVASpaceTmpFolderCreate(void);
/* 1 when the record passes the filter, 0 otherwise (also for null). */
int ORVASpaceFilterMatch(const ORVASPACEFILTER *pFilter, const ORVASPACEINFO *pInfo);
/* The first record of the list that matches: 1 (*ppFound when not null); 0
 * with *ppFound null when none; -1 for a null filter. */
int ORVASpaceInfoSearch(const ORVASPACEINFO *pList, const ORVASPACEFILTER *pFilter, ORVASPACEINFO **ppFound);

/* ---- building files ------------------------------------------------------ */

/* One building file "/tmp/space/space_building_<pid>_<n>" of a program that
 * makes or changes a space; also a list node. Keys missing from the file
 * leave their field 0 or empty. */
typedef struct _tag_ORVABUILDFILE {
    int32_t pid;                     /* `pid`: the builder */
    int32_t spaceType;               /* `space_type` */
    int32_t devType;                 /* `device_type` */
    int32_t buildTask;               /* `build_task` */
    int32_t step;                    /* `step` */
    char szPath[257];                /* `path`: path or reference of the space */
    OLIBSZLIST *pslBuildingDevices;  /* `building_devices`, split at "," */
    OLIBSZLIST *pslDisks;            /* `disks`, split at "," */
    char szPoolPath[128];            /* `pool_path` */
    int32_t raidLevel;               /* `raid_level`: ORVA_RAID_LEVEL_* */
    int32_t fAddSpare;               /* `is_add_spare`: the last disk is a spare */
    struct _tag_ORVABUILDFILE *pNext;
} ORVABUILDFILE;

/* The building files of live builders as a new list in *ppList, which must
 * hold null (null again when there are none): 0, or -1 with nothing stored.
 * Files of builders that are gone are deleted; a file that cannot be read
 * or holds no key fails the call (its builder may be rewriting it). */
int ORVASpaceBuildFileGet(ORVABUILDFILE **ppList);
/* A zero-filled object with its two lists, or null. */
ORVABUILDFILE *ORVASpaceBuildFileObjectAlloc(void);
/* An empty list gets pObj as head; otherwise pObj goes right after the head
 * (A, B, C pushed give A, C, B). Null arguments are ignored. */
void ORVASpaceBuildFileObjectPush(ORVABUILDFILE **ppList, ORVABUILDFILE *pObj);
/* Frees every object (null allowed) with its lists. */
void ORVASpaceBuildFileObjectFree(ORVABUILDFILE *pList);

/* ---- space block ---------------------------------------------------------- */

/* The descriptor of its space that every member disk carries at byte 20480
 * of the whole disk (before its first partition). Stored big-endian, in
 * versions 1 to 4; version 4 is written. */
#define ORVA_SPACE_BLOCK_MAGIC "ORVATECH_SUPER_BLOCK"

typedef struct {
    char szMagic[64];          /* ORVA_SPACE_BLOCK_MAGIC when the disk has a block */
    uint32_t version;
    uint32_t spaceType;        /* ORVA_SPACE_TYPE_* */
    char szReference[256];     /* as the map shows it; a cache without "@ssd_cache:" */
    char szUuid[128];          /* empty when read from versions 1 to 3 */
    char szDescription[512];   /* empty when read from versions 1 to 3 */
    uint32_t opaque;           /* carried unchanged, never interpreted; 0 from versions 1 and 2 */
    uint32_t fHasVg;           /* 1 when the space carries a volume group */
    char szVgPath[128];
    char szVgUuid[256];
    uint32_t designedPVCount;
    OLIBSZLIST *pslRaidUuids;  /* the uuids of the space's arrays */
} ORVA_BLOCK;

/* A zero-filled block with an empty array list, or null (logged). */
ORVA_BLOCK *ORVASpaceBlockAlloc(void);
void ORVASpaceBlockFree(ORVA_BLOCK *pBlock);
/* Clears every field and the list, then sets version 4 (null: nothing). */
void ORVASpaceBlockReset(ORVA_BLOCK *pBlock);
/* The block of the disk of a disk or partition path: 1; 0 when the disk has
 * none (the block is then reset); -1 on failure (unknown or boot device,
 * unreadable disk, damaged block: more array uuids than fit before byte
 * 32256 of the disk). */
int ORVASpaceDiskBlockGet(const char *szPath, ORVA_BLOCK *pBlock);
/* The first block found on a member of the array: 1; 0 when none; -1 for
 * null. Members that cannot be read are passed over. */
int ORVASpaceRaidBlockGet(const RAID_INFO *pArray, ORVA_BLOCK *pBlock);
/* The block of a space (its disk, or the first found on its arrays): 1; 0
 * when none; -1 for null. */
int ORVASpaceBlockGet(const ORVASPACEINFO *pSpace, ORVA_BLOCK *pBlock);
/* Adds the disks of the space (sorted, each once) to *ppslDisks, which must
 * exist: the number of items afterwards, or -1 for null. */
int ORVASpaceDiskEnum(const ORVASPACEINFO *pSpace, OLIBSZLIST **ppslDisks);
/* Writes the block in version 4 to the disk of every path, skipping disks
 * that are whole-disk members of arrays numbered above 100; each disk is
 * synced. 0; -1 at the first failure (later disks untouched), or before
 * any write for a list of more uuids than fit. */
int ORVASpaceDiskBlockSet(const OLIBSZLIST *pslDisks, const ORVA_BLOCK *pBlock);
/* ORVASpaceDiskBlockSet on the space's disks: 0 or -1. */
int ORVASpaceBlockSet(const ORVASPACEINFO *pSpace, const ORVA_BLOCK *pBlock);
/* Writes an empty block (no magic) to the disks: 0 or -1. */
int ORVASpaceDiskBlockRemove(const OLIBSZLIST *pslDisks);
/* ORVASpaceDiskBlockRemove on the space's disks: 0 or -1. */
int ORVASpaceBlockRemove(const ORVASPACEINFO *pSpace);

/* ---- space map file ------------------------------------------------------- */

#define ORVA_SPACE_MAP_FILE "/tmp/space/space_mapping.xml"

/* Reads a map file (its path must contain ".xml") into a new list of space
 * records in *ppList: the number of spaces; 0 with nothing stored when the
 * file does not exist; -1 for an unusable file (not XML, wrong root, not
 * root's own regular file with one name: orva/ownfile.h). Damaged
 * parts of a space are logged and left out; the space is still listed. */
int ORVASpaceMapFileParse(const char *szFile, ORVASPACEINFO **ppList);
/* Replaces "/tmp/space/space_mapping.xml" with the map of the list through a
 * safe rewrite: 0; -1 with the old map kept (a value XML cannot carry, a
 * reference that would read back as another space type, a failed write). */
int ORVASpaceMapFileWrite(const ORVASPACEINFO *pList);
/* Writes a history copy "/etc/space/space_history_<local time>.xml" (the
 * map with the members' disks; "/etc/space" made 0700), then keeps the 20
 * newest copies: 0, or -1 when no copy was written. */
int ORVASpaceHistoryFileWrite(const ORVASPACEINFO *pList);

/* ---- enumeration ----------------------------------------------------------- */

/* The current spaces, rebuilt from the space map, the building files, the
 * live arrays and the layer status: pools fanned out into their logical
 * volumes (volumes and LUNs first, sharing one copy of the group, then the
 * pool), each record with its live arrays (arrays no longer running are left
 * out), sizes, device type, status, disk container and layer devices; spaces
 * being made that the map does not list yet come last with status 3. Only
 * records passing the filter are given (null: all); a path naming a layer
 * device selects the space that layer is on. The filter runs before and
 * after the building status is merged, so a status filter sees the building
 * status only of spaces not yet in the map. *ppList must hold null. The
 * number of records with the list in *ppList; -1 with nothing stored
 * (0x0D00; an unusable map or building file). */
int ORVASpaceInfoEnum(const ORVASPACEFILTER *pFilter, ORVASPACEINFO **ppList);
/* ORVASpaceInfoEnum with a filter of only the type mask. */
int ORVASpaceInfoEnumByType(uint32_t types, ORVASPACEINFO **ppList);
/* The records of the space at szPath (a layer device names its space): 1
 * with them in *ppList (which must hold null); 0 when none; -1. */
int ORVASpaceInfoGet(const char *szPath, ORVASPACEINFO **ppList);

/* ---- pool metadata ----------------------------------------------------------- */

/* Every pool keeps a small key-value store in its logical volume
 * "<vg>/orva_vg_reserved_area": a big-endian header (magic, version 1, the
 * number of live records) and 2048-byte slots from byte 72 (1024 bytes of
 * key, 1024 of value, each NUL-terminated; the key "@deleted" marks a free
 * slot). Keys "volume_<n>" hold a volume's description, "iscsi_<n>" a LUN's
 * target reference. Keys and values of 1024 bytes or more are refused. */
#ifdef __cplusplus
}
#endif
#include "orva/hash.h"
#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_POOL_META_MAGIC      "ORVATECH_POOL_META_SUPER_BLOCK"
#define ORVA_POOL_META_AREA       "orva_vg_reserved_area"
#define ORVA_POOL_META_DELETED    "@deleted"
#define ORVA_POOL_META_TEXT_SIZE  1024
#define ORVA_ERR_POOL_META_EXISTS 0x2100

typedef struct {
    int fd;                /* -1 when closed */
    char szPath[260];
    char szMagic[64];
    uint32_t version;
    uint32_t count;        /* live records */
} ORVAPOOLMETA;

/* The operations on an open area, in the order of the version-1 table. */
typedef struct {
    /* 0; -1 when the key exists (0x2100) or on error. A free slot is reused. */
    int (*pfnAdd)(ORVAPOOLMETA *pMeta, const char *szKey, const char *szValue);
    /* 1 found (the value in szOut, cut to cbOut), 0 not found, -1 error. */
    int (*pfnValueGet)(ORVAPOOLMETA *pMeta, const char *szKey, char *szOut, int cbOut);
    /* 1 found (the key in szOut, cut to cbOut), 0 not found, -1 error. */
    int (*pfnKeyGet)(ORVAPOOLMETA *pMeta, const char *szValue, char *szOut, int cbOut);
    /* 1 set, 0 not found, -1 error; the count is kept. */
    int (*pfnValueSet)(ORVAPOOLMETA *pMeta, const char *szKey, const char *szValue);
    /* 1 deleted, 0 not found, -1 error. */
    int (*pfnDelete)(ORVAPOOLMETA *pMeta, const char *szKey);
    /* Every live record into *ppshHash, which must exist: 0 or -1. */
    int (*pfnEnum)(ORVAPOOLMETA *pMeta, OLIBSZHASH **ppshHash);
} ORVAPOOLMETAOPS;

/* One of the two is set: the key (its value is wanted) or else the value. */
typedef struct {
    const char *szKey;
    const char *szValue;
} ORVAPOOLMETAPAIR;

/* Opens the area of the volume group (flags 0 read-only, 2 read-write):
 * 0 with the handle open after the header and *pOps filled; -1 (handle
 * closed) for a missing area, a bad magic or a version other than 1. */
int ORVASpacePoolMetaOpen(const char *szVgPath, int flags, ORVAPOOLMETA *pMeta, ORVAPOOLMETAOPS *pOps);
void ORVASpacePoolMetaClose(ORVAPOOLMETA *pMeta);
/* Writes magic, version and count at the current position: 0 or -1. */
int ORVASpacePoolMetaHeaderSet(ORVAPOOLMETA *pMeta);
/* 1 found (into szOut), 0 not found (szOut untouched), -1 on error. */
int ORVASpacePoolMetaGet(const char *szVgPath, const ORVAPOOLMETAPAIR *pPair, char *szOut, int cbOut);
/* Every record into *ppshHash (which must exist): 0 or -1. */
int ORVASpacePoolMetaEnum(const char *szVgPath, OLIBSZHASH **ppshHash);
/* 0 when the record was deleted or not there, -1 on error. */
int ORVASpacePoolMetaDelete(const char *szVgPath, const char *szKey);

typedef struct {
    const ORVA_BLOCK *pBlock;  /* needed for the name "lv" */
    const char *szLv;          /* logical-volume name */
    const char *szVgPath;
} ORVAPOOLLVPARSE;

typedef struct {
    const char *szReference;
    const char *szPoolPath;    /* needed for iSCSI references */
} ORVAPOOLLVNAME;

/* The reference and kind a logical-volume name stands for ("lv": the
 * block's; "volume_<n>": 1, "/volume<n>"; "iscsi_<n>": 2, the area's value;
 * the area itself: 0 with nothing set): 0, or -1. */
int ORVASpacePoolLvNameParse(const ORVAPOOLLVPARSE *pCtx, char *szReference, int cbReference, uint32_t *pKind);
/* The logical-volume name of a reference; an iSCSI reference without a
 * record gets the first free "iscsi_<0..999>" of the pool: 0, or -1. */
int ORVASpacePoolLvNameGet(const ORVAPOOLLVNAME *pCtx, char *szName, int cbName);
/* Removes a logical volume of the pool (a path or name; the pool
 * "/dev/vg<digits>") under the lvm_vg lock (10 s): 0 when it is gone and its
 * record deleted; -1 for bad names (nothing run), a lock not had (0x2E00) or
 * a failed removal (after a forced clean-up; the record is kept). */
int ORVASpacePoolLvDelete(const char *szPoolPath, const char *szLv);

/* ---- space meta records ------------------------------------------------------- */

#define ORVA_SPACE_META_FILE "/tmp/space/space_meta.status"

typedef struct _tag_ORVASPACEMETA {
    char szName[128];          /* the space path, or "<pool>/<lv key>" */
    char szReuseSpaceId[128];
    char szDescription[512];
    struct _tag_ORVASPACEMETA *pNext;
} ORVASPACEMETA;

ORVASPACEMETA *ORVASpaceMetaAlloc(void);
/* Appends at the end: 0; -1 with 0x0D00 for null. */
int ORVASpaceMetaPush(ORVASPACEMETA **ppList, ORVASPACEMETA *pMeta);
void ORVASpaceMetaFree(ORVASPACEMETA *pList);
/* Replaces the status file with the records (empty for null) through a safe
 * rewrite; line breaks in texts are written as blanks. 0, or -1 with the old
 * file kept. */
int ORVASpaceMetaDump2File(const ORVASPACEMETA *pList);

/* ---- map regeneration ---------------------------------------------------------- */

/* Rebuilds the map, a history copy and the meta status file from the
 * unit's arrays, volume groups and space blocks (records the disks cannot
 * give are kept from the current map), under the named lock "lock_space"
 * (50 s): the number of spaces written, or -1 with nothing written (groups
 * or arrays that cannot be enumerated; 0x0400 when the lock is not had). */
int ORVASpaceMapFileDump(void);

#ifdef __cplusplus
}
#endif

#endif
