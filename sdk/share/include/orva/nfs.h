/* NFS export rules: the clients of one shared folder's path in the NFS
 * server's export table "/etc/exports" and in the appliance's copy of it,
 * "/etc/exports_map". Tables are read through the export-table library
 * "/lib/libexportent.so" (loaded at run time) and written here, in the
 * table's text format. No lock is taken: share set and share delete call
 * these under the share lock. */
#ifndef ORVA_NFS_H
#define ORVA_NFS_H

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_NFS_EXPORTS         "/etc/exports"
#define ORVA_NFS_EXPORTS_MAP     "/etc/exports_map"
#define ORVA_NFS_EXPORT_LIB      "/lib/libexportent.so"
#define ORVA_NFS_PATH_PREFIX     "/volume"

#define ORVA_NFS_LIST_PATH_SIZE  508
#define ORVA_NFS_CLIENT_SIZE     1024

/* privilege */
#define ORVA_NFS_PRIV_RO         0
#define ORVA_NFS_PRIV_RW         1
/* squash: root squashed to anonymous user 1024 or 1025 (group 100) */
#define ORVA_NFS_SQUASH_NONE     0
#define ORVA_NFS_SQUASH_1024     1
#define ORVA_NFS_SQUASH_1025     2

typedef struct _tag_ORVANFSRULE {
    char szClient[ORVA_NFS_CLIENT_SIZE]; /* host, network or wildcard */
    int privilege;                       /* 0 read-only, 1 read-write */
    int squash;                          /* 0, 1 or 2 (above) */
    int sync;                            /* 0 asynchronous writes, 1 synchronous */
    struct _tag_ORVANFSRULE *pNext;
} ORVANFSRULE;

typedef struct {
    char szPath[ORVA_NFS_LIST_PATH_SIZE];
    ORVANFSRULE *pRule;                  /* first rule, or null */
} ORVANFSRULELIST;

/* ---- The export-table library's entry ----------------------------------
 * The layout the library hands back and this module writes: shared by the
 * code and every build of the library. A squash range is two ints (first,
 * last; equal for a single id); the counts count ranges. */
#define ORVA_NFS_ENTRY_PATH_SIZE 1025

#define ORVA_NFSEXP_READONLY     0x0001
#define ORVA_NFSEXP_INSECURE     0x0002
#define ORVA_NFSEXP_ROOTSQUASH   0x0004
#define ORVA_NFSEXP_ALLSQUASH    0x0008
#define ORVA_NFSEXP_ASYNC        0x0010
#define ORVA_NFSEXP_NOHIDE       0x0200
#define ORVA_NFSEXP_NOSUBTREE    0x0400
#define ORVA_NFSEXP_INSECURELOCK 0x0800
#define ORVA_NFSEXP_FSID         0x2000
#define ORVA_NFSEXP_CROSSMOUNT   0x4000
#define ORVA_NFSEXP_NOACL        0x8000

#define ORVA_NFS_FSLOC_NONE      0
#define ORVA_NFS_FSLOC_REFER     1
#define ORVA_NFS_FSLOC_REPLICA   2

typedef struct {
    char *szClient;
    char szPath[ORVA_NFS_ENTRY_PATH_SIZE];
    int flags;
    int anonUid;
    int anonGid;
    int *pSquashUids;
    int cSquashUids;
    int *pSquashGids;
    int cSquashGids;
    int fsid;
    char *szMountPoint;  /* null: none; "": "mountpoint" without a value */
    int fslocMethod;
    char *szFslocData;
    char *szUuid;
} ORVANFSEXPORTENT;

/* The library's entry points, looked up by these names. */
typedef void (*ORVANFSSETEXPORTENT)(const char *szTable, const char *szMode);
typedef ORVANFSEXPORTENT *(*ORVANFSGETEXPORTENT)(int fromKernel, int fromExports);
typedef void (*ORVANFSENDEXPORTENT)(void);

/* ---- Rules --------------------------------------------------------------
 * Paths must begin with "/volume"; an empty table path or another path is
 * refused with 0x0D00 and nothing is read or written. */

/* 1 and a new list (*ppList) with the path's rules in reverse table order
 * (exact, case-sensitive path); 0 when there are none, also when the table
 * does not exist; -1. */
int ORVANFSRuleGet(const char *szTable, const char *szPath, ORVANFSRULELIST **ppList);
/* Replaces the rules of szPath (matched ignoring case) with the list's rules,
 * written in list order under the list's own path (so a list with another
 * path moves them), in "/etc/exports" and then in "/etc/exports_map". A
 * null list or one without rules only removes (a path line without clients
 * would export the folder to every host). Clients may hold only letters, digits and
 * ".*?:/_@-"; a bad client or value is refused (0x0D00) before anything is
 * written. Each table is replaced whole through a temporary file, keeping
 * its owner and mode (a new one gets 0644); on failure it stays as it was.
 * 0 or -1 (the map is not written when "/etc/exports" failed). */
int ORVANFSRuleSet(const char *szPath, const ORVANFSRULELIST *pList);
/* Removes szPath's rules (matched ignoring case) from one table; 0 or -1. */
int ORVANFSRuleDelete(const char *szTable, const char *szPath);
/* Moves the rules of szOld in szTable to szNew (in both tables, through
 * ORVANFSRuleSet), keeping their order; 0, also when there are none, or -1. */
int ORVANFSRuleChangePath(const char *szTable, const char *szOld, const char *szNew);
void ORVANFSRuleListFree(ORVANFSRULELIST *pList);

/* The board-control driver's share-map capability: 1 or 0. Once found set
 * it is not asked again in this process. */
int ORVANFSMapCapabilityGet(void);

/* Loads the export-table library (kept until NFSExportLibClose) and gives
 * its three entry points; 0 or -1 (the library is then released). */
int NFSExportLibOpen(ORVANFSSETEXPORTENT *pfnSet, ORVANFSGETEXPORTENT *pfnGet, ORVANFSENDEXPORTENT *pfnEnd);
void NFSExportLibClose(void);

#ifdef __cplusplus
}
#endif

#endif
