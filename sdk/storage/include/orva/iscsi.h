/* iSCSI configuration: the target, LUN, mapping and access-list files of
 * the iSCSI target service, their records, and the loading of records by a
 * filter. */
#ifndef ORVA_ISCSI_H
#define ORVA_ISCSI_H

#include <stddef.h>
#include <stdint.h>

#include "orva/hash.h"
#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sectioned settings files, key lines "\t%s=%s\n". The target file holds
 * the CHAP user names and secrets as given (the target service reads them
 * so): the writers keep it 0600; the other three are 0644. */
#define ORVA_ISCSI_TARGET_CONF  "/usr/orva/etc/iscsi_target.conf"   /* [iSCSI_T<tid>] */
#define ORVA_ISCSI_LUN_CONF     "/usr/orva/etc/iscsi_lun.conf"      /* [iSCSI_L<lid>] */
#define ORVA_ISCSI_MAPPING_CONF "/usr/orva/etc/iscsi_mapping.conf"  /* [iSCSI_MAP_T<tid>_L<lid>] */
#define ORVA_ISCSI_ACL_CONF     "/usr/orva/etc/iscsi_acl.conf"      /* [iSCSI_ACL_T<tid>_<initiator>] */

/* Recorded when a file could not be read or written. */
#define ORVA_ERR_ISCSI_CONF 0x8100

/* Ranges of the mapping and access-list writers. */
#define ORVA_ISCSI_TID_MAX       256
#define ORVA_ISCSI_LID_MAX       1024
#define ORVA_ISCSI_LUN_MAX       255
#define ORVA_ISCSI_AUTHORITY_MAX 3
/* Longest initiator name accepted by ORVAISCSIConfACLAdd. */
#define ORVA_ISCSI_INITIATOR_MAX 223

/* authType of a target */
#define ORVA_ISCSI_AUTH_NONE   0
#define ORVA_ISCSI_AUTH_CHAP   1
#define ORVA_ISCSI_AUTH_MUTUAL 2

/* devType of a LUN (set at loading) */
#define ORVA_ISCSI_DEV_FILE  1   /* root path under "/volume..." */
#define ORVA_ISCSI_DEV_BLOCK 2   /* root path "/dev..." or empty */

/* A link of a circular doubly linked list; a list head is a link whose
 * empty list points to itself. Nodes are linked through their `list` field,
 * the last field of each node: ISCSI_NODE(pLink, ISCSI_LUN_NODE) gives the
 * node of a link. */
typedef struct ISCSI_LIST {
    struct ISCSI_LIST *next;
    struct ISCSI_LIST *prev;
} ISCSI_LIST;

#define ISCSI_NODE(pLink, type) ((type *)((char *)(pLink) - offsetof(type, list)))

/* One target. */
typedef struct {
    int32_t tid;                  /* tid */
    uint32_t fEnabled;            /* enabled */
    uint32_t fEnabledLoaded;      /* enabled as loaded; not written */
    uint32_t fHdrDigest;          /* hdr_chksum */
    uint32_t fDataDigest;         /* data_chksum */
    uint32_t fBkpObj;             /* bkp_obj: non-zero for a backup job's target */
    char szName[256];             /* name */
    char szIqn[256];              /* iqn */
    int32_t cbRecvSeg;            /* recv_seg_bytes */
    int32_t cbSendSeg;            /* send_seg_bytes */
    int32_t nMaxSessions;         /* max_sessions (1 when absent) */
    uint32_t authType;            /* ORVA_ISCSI_AUTH_* (authen, mutual) */
    char szUser[64];              /* username */
    char szPassword[64];          /* password: the CHAP secret */
    char szMutualUser[64];        /* mutual_username */
    char szMutualPassword[64];    /* mutual_password */
    ISCSI_LIST list;
} ISCSI_TARGET_NODE;

/* One LUN. */
typedef struct {
    int32_t lid;                  /* lid */
    uint32_t fPreAlloc;           /* pre_alloc */
    uint32_t fBkpObj;             /* bkp_obj */
    uint32_t fVaai;               /* vaai_support */
    uint64_t cbSize;              /* bytes */
    char szName[256];             /* name */
    char szRootPath[4096];        /* rootpath: "/volume..." file, "/dev..." device */
    uint32_t devType;             /* ORVA_ISCSI_DEV_*; not written */
    ISCSI_LIST list;
} ISCSI_LUN_NODE;

/* One target-to-LUN mapping. */
typedef struct {
    int32_t lun;                  /* lun: the LUN number under the target */
    int32_t lid;
    int32_t tid;
    ISCSI_LUN_NODE *pLun;         /* the first LUN of lid, or null */
    ISCSI_TARGET_NODE *pTarget;   /* the first target of tid, or null */
    ISCSI_LIST list;
} ISCSI_MAPPING_NODE;

/* The container of loaded records; each list keeps its file's order. */
typedef struct {
    int32_t nLun;
    int32_t nTarget;
    int32_t nMapping;
    ISCSI_LIST lunList;
    ISCSI_LIST targetList;
    ISCSI_LIST mappingList;
} ISCSI_TARGET;

/* flags of ISCSI_FILTER */
#define ISCSI_FILTER_TID          0x1     /* targets, mappings: tid */
#define ISCSI_FILTER_ROOT_PATH    0x2     /* LUNs: root path */
#define ISCSI_FILTER_TARGET_NAME  0x4     /* targets: name */
#define ISCSI_FILTER_IQN          0x8     /* targets: iqn */
#define ISCSI_FILTER_LUN_NAME     0x10    /* LUNs: name */
#define ISCSI_FILTER_LID          0x20    /* LUNs, mappings: lid */
#define ISCSI_FILTER_LUN          0x40    /* mappings: lun */
#define ISCSI_FILTER_LID_LIST     0x80    /* LUNs (without 0x20): lid in the list */
#define ISCSI_FILTER_TID_LIST     0x100   /* targets (without 0x1): tid in the list */
#define ISCSI_FILTER_MAPPED       0x200   /* keep only what mappings join */
#define ISCSI_FILTER_LOAD_TARGET  0x1000
#define ISCSI_FILTER_LOAD_LUN     0x2000
#define ISCSI_FILTER_LOAD_MAPPING 0x4000
/* Exactly these flags: everything except backup objects. */
#define ISCSI_FILTER_LOAD_ALL     0x7000

typedef struct {
    uint32_t flags;
    int32_t tid;
    int32_t lid;
    int32_t lun;
    const char *szRootPath;
    const char *szTargetName;
    const char *szLunName;
    const char *szIqn;
    const int32_t *pTidList;
    const int32_t *pLidList;
    int32_t nTid;
    int32_t nLid;
} ISCSI_FILTER;

/* ---- Writers: each takes its file's storage lock for 10 seconds ---------
 * Adding writers replace the section when it exists (keys they do not know
 * stay) or append it. Before the lock they refuse ("Bad parameters", 0x0D00,
 * -1) values that would not read back as written: a text field not
 * terminated within its size, CR or LF, a blank or tab at either end, one
 * pair of enclosing double quotes. A lock time-out leaves 0x2E00; a file
 * that cannot be read or written: 0x8100. The target, LUN and mapping
 * writers also refuse (0x8100) a file of which another section would fail
 * the load. 0 or -1. */

/* The target's section; authen/mutual from authType ("no"/"no", "yes"/"no",
 * "yes"/"yes"; other values: both empty). */
int ORVAISCSIConfTargetAdd(const ISCSI_TARGET_NODE *pTarget);
/* Removes the target's section (only tid is used), then its access-list
 * sections (ORVAISCSIConfTargetACLsRemove). */
int ORVAISCSIConfTargetRemove(const ISCSI_TARGET_NODE *pTarget);
/* The root path must be empty, a device below "/dev/" without a ".."
 * component, or on a volume (ORVAVolumePathWillBeOnVolume); else 0x0D00. */
int ORVAISCSIConfLunAdd(const ISCSI_LUN_NODE *pLun);
int ORVAISCSIConfLunRemove(const ISCSI_LUN_NODE *pLun);
/* tid 1..256, lid 1..1024, lun 0..255. */
int ORVAISCSIConfMappingAdd(int tid, int lid, int lun);
/* tid 1..256, authority 0..3; the initiator name: 1 to 223 characters
 * without white space, control characters, "[" or "]". */
int ORVAISCSIConfACLAdd(int tid, const char *szInitiator, int authority);
/* Any initiator name (so that old entries stay removable). */
int ORVAISCSIConfACLRemove(int tid, const char *szInitiator);
/* Removes every access-list section of the tid. A section name that does
 * not parse is logged and passed over; the result is then -1, but the
 * sections of the tid are gone all the same. */
int ORVAISCSIConfTargetACLsRemove(int tid);
/* The section names of a file into a new list (*ppslList, freed by the
 * caller): their number; 0 for a missing file (*ppslList untouched); -1. */
int ORVAISCSIConfSectionEnum(const char *szFile, OLIBSZLIST **ppslList);

/* ---- Loading -------------------------------------------------------------
 * Each load takes its file's storage lock for 10 seconds. One section that
 * cannot be read or built fails the whole load of its kind (0x8100 for a
 * section without keys or one that builds no record): callers never see a
 * partial list. A missing file is an empty list. */

/* Loads what the filter selects into pConf (its counts must be 0; its list
 * heads are set here), relates the mappings and applies flag 0x200. 0, or
 * -1 with pConf emptied. Free with ORVAISCSIConfFree. */
int ORVAISCSIConfGet(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf);
/* Frees every node of the lists whose count is not 0; counts become 0. */
void ORVAISCSIConfFree(ISCSI_TARGET *pConf);
/* The number of target sections whose name is szName, or -1. */
int ORVAISCSIIsTargetNameExist(const char *szName);
/* One kind: the number of records now in its list, or -1 with that list
 * emptied. */
int ORVAISCSIConfTargetLoad(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf);
int ORVAISCSIConfLunLoad(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf);
int ORVAISCSIConfMappingLoad(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf);
/* A new heap record from one section's keys (free it with free()): 0, or
 * -1 when a required key is missing (target: every key but max_sessions and
 * bkp_obj; LUN: lid, name, rootpath, bytes, pre_alloc; mapping: tid, lid,
 * lun) or a LUN's root path is of no known kind. */
int ORVAISCSITargetStructCreate(const OLIBSZHASH *pshHash, ISCSI_TARGET_NODE **ppTarget);
int ORVAISCSILunStructCreate(const OLIBSZHASH *pshHash, ISCSI_LUN_NODE **ppLun);
int ORVAISCSIMappingObjectCreate(const OLIBSZHASH *pshHash, ISCSI_MAPPING_NODE **ppMapping);
/* Points each mapping at the first target of its tid and the first LUN of
 * its lid (null when none). 0; -1 for a null container. */
int ORVAISCSIConfMappingMake(ISCSI_TARGET *pConf);
/* With flag 0x200: drops LUNs and targets no mapping points at, then
 * mappings lacking their LUN or target. 0; -1 for a null argument. */
int ORVAISCSIConfFilter(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf);

#ifdef __cplusplus
}
#endif

#endif
