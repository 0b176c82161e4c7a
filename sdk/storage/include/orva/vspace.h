/* Virtual-space layers: the block layers stacked on a storage space (an SSD
 * cache, a high-availability replica, a snapshot origin), the record of
 * which layers every space carries ("/tmp/vspace_layer.status", its lock and
 * its archive copy), the layer implementation table and the loading of
 * outside shared objects by path.
 *
 * A status line is `<space uuid>="<entries>"`; entries are separated by ","
 * and each is a name, ":" and a value: "SPACE" (the space's device path),
 * then each present layer in table order with the device it offers, then
 * "REFERENCE" (the space's reference). A space without layers has no line.
 * Every reader and writer, in any process, goes through the lock file. */
#ifndef ORVA_VSPACE_H
#define ORVA_VSPACE_H

#include <stdint.h>
#include <stdio.h>

#include "orva/hash.h"
#include "orva/space.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_VSPACE_LAYER_STATUS_FILE  "/tmp/vspace_layer.status"
#define ORVA_VSPACE_LAYER_LOCK_FILE    "/tmp/vspace_layer.lock"
#define ORVA_VSPACE_LAYER_ARCHIVE_FILE "/etc/space/vspace_layer.conf"

/* Layer types: one bit each, so that the layers of a space form a mask. */
#define VSPACE_LAYER_TYPE_FCACHE        1  /* SSD cache */
#define VSPACE_LAYER_TYPE_SNAPSHOT_ORG  2  /* snapshot origin */
#define VSPACE_LAYER_TYPE_HA            4  /* high-availability replica */

/* Entry names that are not layers. */
#define VSPACE_ENTRY_SPACE      "SPACE"
#define VSPACE_ENTRY_REFERENCE  "REFERENCE"

/* Lock modes of ORVAVirtualSpaceLayerLock. */
#define VSPACE_LAYER_LOCK_SHARED     1
#define VSPACE_LAYER_LOCK_EXCLUSIVE  2

/* Errors recorded besides 0x0D00, 0x0200, 0x0400, 0x0900 and 0x2000. */
#define ORVA_ERR_VSPACE_NO_MATCH  0x0600  /* no status line matches */
#define ORVA_ERR_VSPACE_SCAN      0x8100  /* the status file cannot be opened or locked for a scan */
#define ORVA_ERR_VSPACE_DLSYM     0x8000  /* a symbol is missing from a shared object */

/* One entry of a status line, in entry order. The node and both strings
 * are separate heap blocks (malloc) owned by the caller. */
typedef struct _tag_VSPACE_LAYER_ENTRY {
    int32_t type;     /* the layer type of the name; -1 for SPACE, REFERENCE and unknown names */
    char *szName;
    char *szValue;
    struct _tag_VSPACE_LAYER_ENTRY *pNext;
} VSPACE_LAYER_ENTRY;

/* Selects a status line by uuid when szUuid is given, else by the space's
 * path (the SPACE entry). */
typedef struct {
    char *szUuid;
    ORVASPACEINFO *pSpace;
} VSPACE_LAYER_KEYSPEC;

/* Selects a status line whose REFERENCE equals szReference when that is
 * given, else whose SPACE equals szSpacePath. */
typedef struct {
    char *szReference;
    char *szSpacePath;
} VSPACE_LAYER_QUERY;

/* ---- inputs of the layer operations ------------------------------------- */

typedef struct {
    char *szDevice;          /* create, load: the device below the layer; delete, unload: the layer's own */
    ORVASPACEINFO *pSpace;
    void *pConfig;           /* what config search found, or null */
} VSPACE_LAYER_INPUT;

typedef struct {
    ORVASPACEINFO *pSpace;
    char *szDevice;          /* the device below the layer */
} VSPACE_RESIZE_INPUT;

#define VSPACE_REFERENCE_CHANGE_PATH       1  /* the reference path changes */
#define VSPACE_REFERENCE_CHANGE_RAID_UUID  2  /* the RAID uuid changes */

typedef struct {
    uint32_t flags;          /* VSPACE_REFERENCE_CHANGE_* */
    ORVASPACEINFO *pSpace;
    char *szOldRaidUuid;
    char *szNewRaidUuid;
    char *szNewReferencePath;
} VSPACE_REFERENCE_CHANGE;

typedef struct {
    uint32_t spaceType;      /* the space record's type */
    void *pConfig;           /* the configuration found, or null */
    uint32_t action;         /* 0..11 */
    uint32_t fFirst;         /* 1 when the action is 0 */
} VSPACE_CAN_DO_INPUT;

typedef struct {
    char *szUuid;            /* the space's uuid (ORVASpaceUuidGet) */
    ORVASPACEINFO *pSpace;
    void *pConfigSet;        /* from config get */
} VSPACE_CONF_SEARCH;

/* Size of the output buffers of create and load. */
#define VSPACE_LAYER_DEVICE_SIZE 128

/* One row of the layer implementation table. Integer results: 0 or more is
 * success. Any operation slot may be empty (null). */
typedef struct {
    uint32_t type;           /* VSPACE_LAYER_TYPE_*; 0 ends the table */
    const char *szName;      /* the entry name */
    int (*pfnCreate)(const VSPACE_LAYER_INPUT *pInput, char *szOut);
    int (*pfnDelete)(const VSPACE_LAYER_INPUT *pInput);
    int (*pfnLoad)(const VSPACE_LAYER_INPUT *pInput, char *szOut);
    int (*pfnUnload)(const VSPACE_LAYER_INPUT *pInput);
    int (*pfnReferenceChange)(const VSPACE_REFERENCE_CHANGE *pChange);
    int (*pfnOnlineResize)(const VSPACE_RESIZE_INPUT *pInput);
    int (*pfnAliveCheck)(const VSPACE_LAYER_INPUT *pInput, int *pfAlive);
    int (*pfnInit)(int mode);
    int (*pfnCanDo)(const VSPACE_CAN_DO_INPUT *pInput);
    int (*pfnSupported)(void);
    int (*pfnConfigSearch)(const VSPACE_CONF_SEARCH *pSearch, void **ppConfig);
    void *(*pfnConfigGet)(void);
    void (*pfnConfigFree)(void *pConfigSet);
} VSPACE_LAYER_IMPLEMENT;

/* The table, bottom layer first (FCACHE, HA, SNAPSHOT_ORG), ended by a row
 * of type 0. */
extern const VSPACE_LAYER_IMPLEMENT g_rgVSpaceLayerImpl[];

/* ---- the lock and the status file ---------------------------------------- */

/* Opens "/tmp/vspace_layer.lock" (made 0644 when missing, never emptied,
 * never through a link) and locks it shared (1) or exclusively (2) without
 * blocking, retrying 201 times 50 ms apart (each failed try logged): 0 with
 * the stream in *ppfpLock; -1 (0x0D00 for a bad mode or a null holder). */
int ORVAVirtualSpaceLayerLock(int mode, FILE **ppfpLock);
/* Unlocks and closes the stream the holder holds (null allowed) and clears
 * the holder. */
void ORVAVirtualSpaceLayerUnlock(FILE **ppfpLock);
/* The status file opened in szMode ("r", "r+", "w", "w+", "a", "a+"; never
 * through a link) under the exclusive lock, which the holder keeps: the
 * stream, or null (0x0D00; 0x0900 when the file cannot be opened: the lock
 * is then released). */
FILE *ORVAVirtualSpaceLayerOpen(FILE **ppfpLock, const char *szMode);
/* Closes the stream (null allowed); a stream opened for writing is archived
 * afterwards (the result ignored). Then releases the holder's lock. */
void ORVAVirtualSpaceLayerClose(FILE *fp, FILE **ppfpLock);
/* Runs "/bin/cp -f" of the status file onto the archive copy: 0 whenever
 * the program could run, whatever its exit status; -1 when it could not. */
int ORVAVirtualSpaceLayerArchive(void);

/* ---- entries -------------------------------------------------------------- */

/* Parses an entry text into the hash (null allowed; when given it must hold
 * a hash; a repeated name keeps the last value) and, when ppList is given, a
 * new entry list (set to null first). Empty pieces are skipped. A piece
 * without ":" is logged ("bad entry") and ends the parse: the entries before
 * it stay in the hash, no list is given, and the result is still 0.
 * 0; -1 with 0x0D00 (null text, empty hash address) or 0x0200 (no memory:
 * nothing is stored through ppList, the hash may hold some entries). */
int ORVAVirtualSpaceLayerEntryParse(const char *szText, OLIBSZHASH **ppshHash, VSPACE_LAYER_ENTRY **ppList);
/* The entry text of a status hash: SPACE, the layers in table order, then
 * REFERENCE (other keys left out); only SPACE is written without a leading
 * ",". A new heap text (free it), or null for a null or empty hash or on
 * failure. */
char *ORVAVirtualSpaceLayerEntryToStr(const OLIBSZHASH *pshHash);

/* Reads the entries of one space from szFile into the hash (not emptied
 * first; null allowed, but when given it must hold a hash) and, when asked,
 * a new entry list. By uuid the line of that key is read (a value of 1024
 * characters or more cannot be read); by space path the first line whose
 * SPACE is the space's path. 0; -1 with 0x0D00, 0x2000 (no file, no key,
 * no line), 0x0400 (the shared lock cannot be taken), 0x0200. */
int ORVAVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_KEYSPEC *pKey, OLIBSZHASH **ppshHash,
                             VSPACE_LAYER_ENTRY **ppList);
/* Writes the entries of the hash as the line of szUuid (replacing its line)
 * under the exclusive lock, then archives. A hash of exactly SPACE and
 * REFERENCE removes the line instead (no line: nothing changes); an empty
 * hash writes nothing. 0; -1 (0x0D00; the write or the archive failed: the
 * status file keeps what was written). */
int ORVAVirtualSpaceLayerSet(const char *szUuid, const OLIBSZHASH *pshHash);
/* Removes the line of szUuid, or with null the whole status file, under the
 * exclusive lock; archives when fArchive. 0 (also without a status file);
 * -1. */
int ORVAVirtualSpaceLayerDelete(const char *szUuid, int fArchive);

/* Empties the hash and sets REFERENCE and SPACE of the space: 0; -1
 * (0x0D00; 0x0200). */
int ORVAVirtualSpaceLayerInit(const ORVASPACEINFO *pSpace, OLIBSZHASH **ppshHash);
/* The space's uuid (a heap text into *pszUuid when given, else freed) and,
 * when ppshHash is given, its status hash (the hash it holds is emptied and
 * reused, else a new one is made): a space without a line gets SPACE and
 * REFERENCE only. 0; -1 (0x0D00; no uuid; the status file unreadable). */
int ORVAVirtualSpaceCommonInputGet(const ORVASPACEINFO *pSpace, char **pszUuid, OLIBSZHASH **ppshHash);
/* Frees what ORVAVirtualSpaceCommonInputGet gave (either may be null). */
void ORVAVirtualSpaceCommonInputFree(char *szUuid, OLIBSZHASH *pshHash);
/* The OR of the type bits of the space's layers into *pLayers: 0; -1. */
int ORVAVirtualSpaceLayerNumGet(const ORVASPACEINFO *pSpace, uint32_t *pLayers);
/* Clears the space's snapshot-origin and top-layer device fields and fills
 * them from its status line (by its path). 0 also without a status file or
 * line (and for null); -1 when the status file cannot be read. */
int ORVAVirtualSpaceInfoCheck(ORVASPACEINFO *pSpace);

/* The SPACE path of the first status line that holds szPath as any entry
 * value: 0; -1 (0x0D00; 0x0200; 0x8100 the status file cannot be opened;
 * 0x0600 no line; 0x0100 the path does not fit cbOut). */
int ORVAVirtualSpaceLayerSpacepathGet(const char *szPath, char *szOut, int cbOut);
/* The device of the layer of that type on the line the query selects: 0;
 * -1 (0x0D00 also for a type without table row, logged; 0x0200; 0x8100;
 * 0x2000 the line has no such layer; 0x0600 no line; 0x0100 too long). */
int ORVAVirtualSpaceLayerPathGet(int type, const VSPACE_LAYER_QUERY *pQuery, char *szOut, int cbOut);

/* ---- the table -------------------------------------------------------------- */

/* The table name of a type, or null. */
const char *ORVAVirtualSpaceImplNameGet(int type);
/* The table type of an entry name, or -1 (SPACE, REFERENCE, unknown, null). */
int ORVAVirtualSpaceImplTypeGet(const char *szName);

/* ---- status hash lookups ---------------------------------------------------- */

/* The device of the uppermost present layer: 0; -1 when none or for a bad
 * argument (logged; 0x0D00); 0x0100 when it does not fit. */
int ORVAVirtualSpaceTopLayerGet(const OLIBSZHASH *pshHash, char *szOut, int cbOut);
/* The device of the layer of that type: 0; -1 when absent, unknown, too
 * long (0x0100) or for a bad argument (logged; 0x0D00). */
int ORVAVirtualSpaceLayerDeviceGet(const OLIBSZHASH *pshHash, int type, char *szOut, int cbOut);
/* Sets the space's top-layer device and snapshot-origin device from the
 * hash; a field whose lookup fails keeps its value. 0; -1 for null. */
int ORVAVirtualSpaceInfoFill(const OLIBSZHASH *pshHash, ORVASPACEINFO *pSpace);

/* ---- shared objects --------------------------------------------------------- */

/* The address of szSymbol in the shared object of *ppvHandle, which is
 * opened from szPath (lazy binding, kept mapped after it is closed) when
 * empty; the handle is stored only after a successful lookup (an object
 * opened here whose lookup failed is closed again). Null with 0x0D00, 0x0900
 * (cannot be opened, logged) or 0x8000 (no such symbol, logged with the
 * loader's text). */
void *ORVAVirtualSpaceDlSym(void **ppvHandle, const char *szPath, const char *szSymbol);
/* Closes a handle of ORVAVirtualSpaceDlSym (null allowed). */
void ORVAVirtualSpaceDlClose(void *pvHandle);

/* ---- the space uuid --------------------------------------------------------- */

/* The uuid that keys a space's status line, as a new heap text (free it):
 * the path of a space on one disk (device type 3), the logical volume's
 * uuid ("lvs") of a volume in a pool or of device type 1, the first array's
 * uuid of a space made of arrays, the volume group's uuid of a pool. Null
 * (logged) when there is none or it is empty; 0x0D00 for null. */
char *ORVASpaceUuidGet(const ORVASPACEINFO *pSpace);

/* ---- layer operations ------------------------------------------------------ */

#define ORVA_ERR_VSPACE_NO_IMPL        0xBC00  /* no table row for the layer type */
#define ORVA_ERR_VSPACE_STEP           0x8100  /* a step of a layer change failed */
#define ORVA_ERR_VSPACE_UNSUPPORTED    0xD100  /* the layer is not supported here */
#define ORVA_ERR_VSPACE_OTHER_LAYERS   0x6400  /* the space carries other layers */
#define ORVA_ERR_VSPACE_LAYER_PRESENT  0xC000  /* the space carries this layer already */

/* Creates a layer of that type on the space (the layers above taken down
 * and put back on it), records it and fills the space's layer fields: 0
 * with the top device in szOut (when given and cbOut above 0); -1. A null
 * configuration is looked up. */
int ORVAVirtualSpaceCreate(ORVASPACEINFO *pSpace, int type, void *pConfig, char *szOut, int cbOut);
/* Deletes the layer of that type: 0 with the top device; -1. */
int ORVAVirtualSpaceDelete(ORVASPACEINFO *pSpace, int type, char *szOut, int cbOut);
/* Deletes every layer, top down, then the status line: 0 with the SPACE
 * path; -1 (the line then keeps only the layers not deleted). */
int ORVAVirtualSpaceDeleteAll(ORVASPACEINFO *pSpace, char *szOut, int cbOut);
/* Whether action (0..11) may run on the space for a layer type (0 and 7:
 * any): 1; 0 (error recorded); -1 for a null space. *pfFlag, when given, is
 * written only once the layers are known. */
int ORVAVirtualSpaceCanDo(ORVASPACEINFO *pSpace, int action, int type, int *pfFlag);
/* The table row of a type, or null (logged). */
const VSPACE_LAYER_IMPLEMENT *ORVAVirtualSpaceImplementFind(int type);
int ORVAVirtualSpaceImplCanDo(int action, int type, char *szUuid, ORVASPACEINFO *pSpace);
int ORVAVirtualSpaceUpperLayersUnload(char *szUuid, ORVASPACEINFO *pSpace, int type, OLIBSZHASH *pshHash, int mode,
                                      char *szOut, int cbOut);
int ORVAVirtualSpaceUpperLayersReload(int type, const char *szDevice, char *szUuid, ORVASPACEINFO *pSpace,
                                      OLIBSZHASH *pshHash, char *szOut, int cbOut);
int ORVAVirtualSpaceLayerInputGet(int type, const OLIBSZHASH *pshHash, char *szOut, int cbOut);
int ORVAVirtualSpaceImplCreate(int type, const char *szDevice, ORVASPACEINFO *pSpace, void *pConfig,
                               OLIBSZHASH **ppshHash, char *szOut, int cbOut);
int ORVAVirtualSpaceImplLoad(int type, ORVASPACEINFO *pSpace, const char *szDevice, void *pConfig,
                             OLIBSZHASH **ppshHash, char *szOut, int cbOut);
int ORVAVirtualSpaceImplUnload(int type, const char *szDevice, ORVASPACEINFO *pSpace, OLIBSZHASH **ppshHash,
                               char *szOut, int cbOut);
int ORVAVirtualSpaceImplDelete(int type, const char *szDevice, ORVASPACEINFO *pSpace, OLIBSZHASH **ppshHash,
                               char *szOut, int cbOut);
int ORVAVirtualSpaceImplLoadOrCreate(const VSPACE_LAYER_IMPLEMENT *pRow, const char *szDevice,
                                     ORVASPACEINFO *pSpace, char *szUuid, void *pConfigSet, OLIBSZHASH **ppshHash,
                                     char *szOut, int cbOut);
void *ORVAVirtualSpaceImplConfigGet(int type);
void *ORVAVirtualSpaceImplConfigSearch(int type, const VSPACE_CONF_SEARCH *pSearch);
void ORVAVirtualSpaceImplConfigFree(int type, void *pConfigSet);
int ORVAVirtualSpaceLayersResizable(uint32_t mask);
int ORVAVirtualSpaceOnlineResize(ORVASPACEINFO *pSpace, uint32_t mask, const OLIBSZHASH *pshHash, char *szOut,
                                 int cbOut);
/* 0; -1 when the change failed on a layer (the others still ran). */
int ORVAVirtualSpaceReferenceChange(ORVASPACEINFO *pSpace, uint32_t flags, char *szNewReference, char *szOldRaidUuid,
                                    char *szNewRaidUuid, uint32_t mask);
int ORVAVirtualSpaceLayersUnloadAll(ORVASPACEINFO *pSpace, OLIBSZHASH **ppshHash, char *szOut, int cbOut,
                                    uint32_t *pMask);

/* ---- snapshot-origin devices ------------------------------------------------ */

#define ORVA_SNAPSHOT_ORIGIN_MARKER "/tmp/snap-origin-module-init"
#define ORVA_DMSETUP_PATH           "/sbin/dmsetup"

/* "vol<n>-origin" and "/dev/mapper/vol<n>-origin" of a "/volume<n>"
 * reference (n of 1 or more): new heap texts, or null. */
char *ORVASpaceSnapshotOriginNameGet(const char *szReference);
char *ORVASpaceSnapshotOriginDevGet(const char *szReference);
void ORVASpaceSnapshotOriginNameFree(char *szName);
/* The device's size in 512-byte sectors; 0 when unknown. */
int64_t ORVASpaceSnapshotOriginSizeGet(const char *szDevice);
int ORVASpaceSnapshotOriginInit(int mode);
int ORVASpaceSnapshotOriginCreate(ORVASPACEINFO *pSpace, const char *szDevice);
int ORVASpaceSnapshotOriginRemove(ORVASPACEINFO *pSpace);
int ORVASpaceSnapshotOriginResize(ORVASPACEINFO *pSpace, const char *szDevice);
int ORVASpaceSnapshotOriginListFill(ORVASPACEINFO *pList);
int ORVASpaceSnapshotOriginLayerCreate(ORVASPACEINFO *pSpace);
int ORVASpaceSnapshotOriginLayerDelete(ORVASPACEINFO *pSpace);
int ORVASpaceSnapshotOriginEnable(void);
int ORVASpaceSnapshotOriginDisable(void);

#ifdef __cplusplus
}
#endif

#endif
