/* LVM: records of volume groups, logical and physical volumes filled from
 * the platform's listing tools, and the removal of LVM objects.
 *
 * Every tool runs as an argument vector without a shell (standard error
 * discarded); "lvs" is found through PATH, every other tool by its absolute
 * path. Failures are logged at error priority as "<file>:<line> <text>". */
#ifndef ORVA_LVM_H
#define ORVA_LVM_H

#include <stddef.h>
#include <stdint.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One logical volume, also the node of a logical-volume list. */
typedef struct _tag_ORVALVINFO {
    char szName[128];         /* volume_1, lv */
    char szPath[257];         /* "%s/%s" of the group's path and the name */
    char szUUID[256];
    char szMapperPath[269];   /* "/dev/mapper/%s-%s" (set by the space map reader) */
    char szReference[1024];   /* the space reference the volume carries */
    uint32_t referenceType;   /* space type of that reference */
    uint64_t ullSize;         /* bytes */
    struct _tag_ORVALVINFO *pNext;
} ORVALVINFO;

/* One volume group as a storage space sees it. A holder that keeps a second
 * pointer increments refCount; ORVALvmVgInfoFree lowers a count above 1 and
 * frees the record with both lists at 0 or 1. */
typedef struct {
    uint32_t refCount;        /* extra holders; a new record has 0 */
    char szName[64];          /* vg1 */
    char szPath[128];         /* /dev/vg1 */
    char szUUID[256];
    int32_t designedPVCount;  /* physical volumes the group was built with */
    uint64_t ullTotalSize;    /* bytes */
    uint64_t ullFreeSize;
    uint64_t ullExtentSize;
    uint32_t fNormal;         /* 1 when the group's status is "normal" */
    OLIBSZLIST *pslPVList;    /* device paths of the physical volumes */
    ORVALVINFO *pLVList;
} ORVAVGINFO;

/* One volume group as the volume-group listing reports it. */
typedef struct {
    char szName[64];
    char szPath[128];         /* "/dev/%s" of the name */
    char szUUID[256];
    uint64_t ullSize;         /* bytes */
    uint64_t ullFree;
    uint64_t ullExtentSize;
    OLIBSZLIST *pslPVList;    /* device paths of its physical volumes */
    ORVALVINFO *pLVList;      /* its logical volumes, in listing order */
} LVM_VG_SB;

/* A list of LVM_VG_SB records (new records at the head). */
typedef struct _tag_LVM_VG_SB_LIST {
    LVM_VG_SB *pVgSb;
    struct _tag_LVM_VG_SB_LIST *pNext;
} LVM_VG_SB_LIST;

/* The filter of ORVALvmVgSbListSearch: either field may be NULL. */
typedef struct {
    const char *szUUID;       /* the group's uuid */
    const char *szPVPath;     /* a device path in the group's PV list */
} LVM_VG_SB_FILTER;

/* One physical volume from the physical-volume listing. */
typedef struct {
    char szPVName[128];       /* device path */
    char szVGPath[128];       /* "/dev/%s" of the group's name when it begins with "vg", else "" */
    char szVGUUID[256];
    int32_t pvCount;          /* physical volumes of its group */
} LVM_PV_SB;

/* A list of LVM_PV_SB records (new records at the head). */
typedef struct _tag_LVM_PV_SB_LIST {
    LVM_PV_SB *pPvSb;
    struct _tag_LVM_PV_SB_LIST *pNext;
} LVM_PV_SB_LIST;

/* The parse of a volume-group path. */
typedef struct {
    int32_t vgNum;
    char szVGPath[128];       /* "/dev/vg%d" */
    char szVGName[64];        /* "vg%d" */
    char szLVPath[257];       /* left empty */
} ORVALVMPATH;

/* ---- records ------------------------------------------------------------ */

/* A new zeroed record, or NULL. */
ORVALVINFO *ORVALvmLvInfoAlloc(void);
/* Puts pNode at the end of *ppList with its next cleared. */
void ORVALvmLvListAppend(ORVALVINFO **ppList, ORVALVINFO *pNode);
/* A deep copy in the same order; NULL when pList is empty or an allocation
 * fails (the partial copy is then freed). */
ORVALVINFO *ORVALvmLvListDup(const ORVALVINFO *pList);
void ORVALvmLvListFree(ORVALVINFO *pList);

/* A new record with an empty PV list, or NULL (logged). */
ORVAVGINFO *ORVALvmVgInfoAlloc(void);
/* NULL allowed; reference counting as above. */
void ORVALvmVgInfoFree(ORVAVGINFO *pVgInfo);

/* A new zeroed record with an empty PV list, or NULL (logged). */
LVM_VG_SB *ORVALvmVgSbAlloc(void);
/* NULL allowed: the record with both lists. */
void ORVALvmVgSbFree(LVM_VG_SB *pVgSb);
/* NULL allowed: every node and record. */
void ORVALvmVgSbListFree(LVM_VG_SB_LIST *pList);
void ORVALvmPvSbListFree(LVM_PV_SB_LIST *pList);

/* ---- listings ----------------------------------------------------------- */

/* 1 when the unit supports RAID (and so LVM), else 0. */
int ORVALvmSupportRaid(void);

/* The volume groups of "/sbin/vgs", each with its PV list and LV list from
 * two more vgs runs per group. *ppList is set to NULL first and receives the
 * list when at least one group was counted. The number of groups (0 on a
 * unit without RAID support, where nothing runs), or -1: a NULL ppList; a
 * listing that cannot run, is killed, or exits non-zero without printing a
 * line (the lines printed before a non-zero exit are kept); a group reported
 * without physical volumes; no memory. Unparsable lines are skipped. */
int ORVALvmVgSbEnum(LVM_VG_SB_LIST **ppList);
/* The first record of pList (in list order) whose uuid equals the filter's
 * or whose PV list holds the filter's PV path: 1 with *ppVgSb set, 0 with
 * *ppVgSb NULL when none; -1 for a NULL filter or out pointer. */
int ORVALvmVgSbListSearch(const LVM_VG_SB_LIST *pList, const LVM_VG_SB_FILTER *pFilter, LVM_VG_SB **ppVgSb);

/* The physical volumes of "/sbin/pvs" into *ppList (set to NULL first; the
 * last listed first). The number of records, or -1 as for ORVALvmVgSbEnum.
 * Lines whose fields do not fit a record are skipped (logged). */
int ORVALvmPvSbEnum(LVM_PV_SB_LIST **ppList);
/* Parses one line of that listing: two leading characters skipped, split at
 * "|" with empty columns skipped (so the columns shift when one is empty):
 * PV name, VG name (stored as "/dev/%s" only when it begins with "vg"), VG
 * uuid, PV count. 0; -1 (logged) for NULL arguments or a field that does not
 * fit, leaving *pPvSb zeroed. */
int ORVALvmPvParseLine(const char *szLine, LVM_PV_SB *pPvSb);

/* Parses "/dev/vg<digits>" (anything may follow the number) into *pPath: 0,
 * or -1 with "Bad parameters" or "Unsupported vg path: %s" logged. */
int ORVALvmPathParse(const char *szPath, ORVALVMPATH *pPath);

/* The uuid of a logical volume ("lvs ... lv_uuid"): 0 with the first line of
 * the listing, trimmed, in szUUID, or szUUID untouched when the listing is
 * empty; -1 with 0x0D00 for bad arguments, -1 when lvs cannot run (also
 * when PATH holds none) or the uuid does not fit cbUUID. */
int ORVALvmLvUuidGet(const char *szLVPath, char *szUUID, int cbUUID);
/* The logical volume on a physical volume: 0 with "/dev/%s/%s" of the VG
 * and LV columns of the first "pvs" line whose first column, without its
 * leading blanks, equals szPVPath; -1 when there is no such line, it lacks a
 * column, the result does not fit, or the tool cannot run. */
int ORVALvmGetLvpath(const char *szPVPath, char *szLVPath, int cbLVPath);

/* ---- removal ------------------------------------------------------------ */

/* "/sbin/lvremove -f <VG path>/<LV name>": 0 on exit 0, else -1. */
int ORVALvmLvRemove(const char *szVGPath, const char *szLVName);
/* "/sbin/pvremove -ff -y <PV path>": 0 on exit 0, else -1. */
int ORVALvmPvRemove(const char *szPVPath);
/* "/sbin/lvm pvscan": 0 on exit 0, else -1. */
int ORVALvmPvscan(void);
/* "/sbin/vgremove -f" and then "/bin/rm -rf" of the group's path: 0 when
 * both exit 0, else -1. The path must be "/dev/vg..." naming one directory
 * right under "/dev"; any other is refused without running anything. */
int ORVALvmVgRemove(const char *szVGPath);
/* Removes the group (ORVALvmVgRemove), every PV of pslPVs in list order
 * (NULL: none), and the group's device entries (ORVALvmRemoveDev); every
 * step runs. 0, or -1 for a NULL path or when the group's or a physical
 * volume's removal failed. */
int ORVALvmRemove(const char *szVGPath, const OLIBSZLIST *pslPVs);
/* For a "/dev/vg<n>" path: "/sbin/dmsetup remove" of every "/dev/mapper"
 * entry named "vg<n>-..." and "/bin/rm -rf" of the group's path (refused as
 * for ORVALvmVgRemove). */
void ORVALvmRemoveDev(const char *szVGPath);
/* Removes what lives on a physical volume: the mounts of its logical volume
 * (devices beginning with the LV path and "s"; unmounted with
 * "/bin/umount -f -k", their mount points removed, their devices
 * lvremoved), the logical volume, its group (vgremove -f) and the volume's
 * label (pvremove -f). 0 when done or when no logical volume lives on it;
 * -1 for NULL, an unreadable mount table, or a failed vgremove or pvremove. */
int ORVALvmRmLvpath(const char *szPVPath);
/* Removes the physical volumes (and their groups) left on the unit's own
 * disks: internal ports and the expansion unit, never USB or eSATA disks
 * nor the boot flash. Passes of pvscan, listing and removal repeat while a
 * pass removes a volume, at most one pass more than the volumes first
 * listed. 0 when none is left; -1 when pvscan or a listing fails, or
 * volumes of those disks are still listed when the passes end. */
int ORVALvmPVCleanup(void);

#ifdef __cplusplus
}
#endif

#endif
