// Private pieces of the storage-space module, shared by every space source.
#ifndef ORVA_SPACE_INTERNAL_H
#define ORVA_SPACE_INTERNAL_H

#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "orva/space.h"
#include "../storage_internal.h"

#define ORVA_SPACE_TMP_DIR  "/tmp/space"
#define ORVA_SPACE_LOCK_DIR "/tmp/space/lock"

// One storage lock type and its lock file.
typedef struct {
    uint32_t type;         // 0 ends the table
    const char *szPath;    // null in the end row
} ORVASPACELOCKENTRY;

// The lock types in table order, ended by the row {0, null}.
extern const ORVASPACELOCKENTRY g_rgSpaceLockTable[];

namespace orva::space {

// The storage folders ("/tmp/space", "/tmp/space/lock", "/etc/space", ...)
// live in places where other accounts may create names first ("/tmp"), and
// root then creates files in them. So every space source makes or accepts
// such a folder through here, never with a shell or a bare mkdir:
//
// DirOpen makes the folder szDir (its parent must exist) with exactly
// `mode` (whatever the umask), or accepts the one that is there, which must
// be a directory, not a symbolic link, owned by the effective user and not
// writable by group or others (OLIBCFileOwnDirOpen). Nothing is ever made
// through a link. Result: a descriptor of the folder (O_DIRECTORY,
// close-on-exec; the caller closes it), or -1 with errno (ENOTDIR: a link or
// not a directory; EPERM: another owner or writable by others; otherwise
// that of mkdir, open or fchmod). The umask is not changed.
int DirOpen(const char *szDir, mode_t mode);

// DirOpen without the descriptor: 0, or -1 with errno.
int DirMake(const char *szDir, mode_t mode);

// Opens an existing folder with the checks of DirOpen, never making it:
// a descriptor, or -1 with errno (ENOENT when it is missing).
int DirOpenExisting(const char *szDir);

// The spaces being built, as space records with status 3, from the
// building files (list order of ORVASpaceBuildFileGet): 0 with the list in
// *ppList (null when none), or -1 with nothing stored.
int BuildListGet(ORVASPACEINFO **ppList);

using orva::storage::ParseInt;

// The disks of a space as a new list (the caller frees it), or NULL after
// logging the failure as from szSrc:line.
OLIBSZLIST *DiskListGet(const ORVASPACEINFO *pSpace, const char *szSrc, int line);

// Copies a text from outside into a field, cut so that the terminator fits.
void CopyCut(char *szDst, size_t cbDst, const char *szSrc);

// The text of a space map of the list (with the members' disks for a
// history copy): true, or false for a value that cannot be written (logged).
bool MapDocument(const ORVASPACEINFO *pList, bool fDisks, std::string *pText);

// The space block: where it lies on the whole disk, and the byte by which
// its array list must end (sector 63, where partition 1 of the oldest
// layouts begins).
constexpr off_t kBlockOffset = 20480;
constexpr off_t kBlockListEnd = 32256;
constexpr size_t kBlockUuidSize = 64;
// Offsets of the array list in the versions' layouts.
constexpr off_t kBlockListV4 = 1368;
constexpr off_t kBlockListV3 = 728;
constexpr off_t kBlockListV2 = 724;
// The most array uuids a block of the version at that list offset can hold.
constexpr uint32_t BlockMaxUuids(off_t listOffset)
{
    return static_cast<uint32_t>((kBlockListEnd - kBlockOffset - listOffset) / static_cast<off_t>(kBlockUuidSize));
}
static_assert(BlockMaxUuids(kBlockListV4) == 162 && BlockMaxUuids(kBlockListV3) == 172 &&
              BlockMaxUuids(kBlockListV2) == 172);

// The disk of a disk or partition path for the block ("/dev/sdb3":
// "/dev/sdb"), refusing unknown and boot devices (logged). 0 or -1.
int BlockDiskPath(const char *szPath, char *szDisk, int cbDisk);


// ---- enumeration ----------------------------------------------------------

// Device type and fault tolerance of a record from its path, its arrays
// and its volume group.
void DevTypeSet(ORVASPACEINFO *pInfo);

// The status block of a record from its arrays and its volume group: flags
// 1 crashed, 2 degraded, 4 group not normal; status 2 with the summed
// rebuild progress and the task of the first array's level, else status 1;
// step and builder 0.
void StatusSet(ORVASPACEINFO *pInfo);

// The disk container of a record (2 for device type 3, else from its
// arrays' members; left 0 when none of them counts).
void ContainerSet(ORVASPACEINFO *pInfo);

// A working copy of a record read from the map: live arrays, its own copy
// of the volume group (none when fLv: a logical volume gets the shared one
// later), a pool's reference as its path, no layer devices, size, device
// type, status and container worked out. Null when it cannot be made
// (logged).
ORVASPACEINFO *WorkingCopy(const ORVASPACEINFO *pSrc, bool fLv);

// A copy of a volume group (reference count 0) whose logical volumes are
// sized afresh from their mapper devices (a device that cannot be sized
// keeps the size given). Null when memory runs out.
ORVAVGINFO *VgDup(const ORVAVGINFO *pVg);

// The records of the space map that pass the filter (null passes all), the
// pools fanned out into their logical volumes: 0 with the list in *ppList
// (null when none), or -1 with nothing stored.
int MapListGet(const ORVASPACEFILTER *pFilter, ORVASPACEINFO **ppList);

// Merges the building records into the map list: matching records take
// the building status block, spaces not yet in the map are appended (the
// building record is then emptied).
void BuildListMerge(ORVASPACEINFO *pBuild, ORVASPACEINFO **ppMap);

}  // namespace orva::space

#endif

// ---- pool metadata --------------------------------------------------------
namespace orva::space {

// Layout of the pool-metadata area.
constexpr off_t kPoolMetaSlots = 72;
constexpr off_t kPoolMetaSlotSize = 2 * ORVA_POOL_META_TEXT_SIZE;
constexpr size_t kPoolMetaMagicSize = 64;

// Reads magic, version and count at the descriptor's position: 0 or -1.
int PoolMetaReadHeader(int fd, ORVAPOOLMETA *pMeta);

// The version-1 operations.
extern const ORVAPOOLMETAOPS g_PoolMetaOpsV1;

}  // namespace orva::space

// ---- map regeneration -----------------------------------------------------
namespace orva::space {

// Appends the spaces of the running arrays (other than md0 and md1) to
// *ppList and their meta records to *ppMeta: the number appended (0 when
// no array runs), or -1 (groups or arrays that cannot be enumerated).
int ArraySpacesAdd(ORVASPACEINFO **ppList, ORVASPACEMETA **ppMeta);

}  // namespace orva::space
