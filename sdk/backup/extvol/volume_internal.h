// Private helpers of the external-disk volume functions.
#ifndef ORVA_VOLUME_INTERNAL_H
#define ORVA_VOLUME_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>

#include "orva/volume.h"

namespace orva::extvol {

constexpr char kProcMounts[] = "/proc/mounts";
constexpr int kMountListSize = 2048;

// The fields of a mount-table line.
struct MountLine {
    std::string_view device;
    std::string_view dir;
    std::string_view type;
    std::string_view options;
};

// True for a line of exactly six fields separated by blanks or tabs whose
// type is not "aufs" (the union root).
bool ParseMountLine(std::string_view line, MountLine *pMount);

// True when the mount's device is the disk or one of its partitions: the
// disk's path followed by nothing (*pPartNum -1) or by digits (the number).
// "/dev/sdb" must not claim "/dev/sdba1".
bool IsDiskMount(std::string_view device, std::string_view diskPath, int *pPartNum);

// The type reported for a mount type ("fuseblk" is NTFS).
std::string_view ReportedType(std::string_view type);

// Copies text, cut to the buffer.
void CopyText(char *szOut, size_t cbOut, std::string_view text);

// MiB sizes of the mount point by statfs: total rounded up, used = total
// minus the available MiB rounded up. false when statfs fails.
bool MountSizes(const char *szMountPoint, uint64_t *pullTotalMiB, uint64_t *pullUsedMiB);

// The disk's GUID from a GUID table at its fixed "/tmp" name (root's own
// file only: OLIB_FILE_KEY_OWN of orva/file.h); false when it has none.
bool DiskGuid(const char *szGuidTab, const char *szDisk, char *szGuid, size_t cbGuid);

// Asks the share map for the share of a mount point of a disk with that
// GUID; true with its name and path copied when found.
bool ShareFromMap(const char *szGuid, std::string_view mountPoint, char *szName, size_t cbName, char *szPath,
                  size_t cbPath);

// Starts a disk's volume record: checks the disk name (bad ones set the
// argument error as from szSrc:line), clears *pInfo, sets its title when
// given and the device path, reads the first sector into sector, and marks the disk failed when it cannot be
// sized or read. 0, or -1 for a bad argument.
int ExtVolInfoBegin(const char *szDisk, ORVAEXTVOLINFO *pInfo, const char *szTitle, char (&szDevPath)[64],
                    unsigned char (&sector)[512], const char *szSrc, int line);

// Fills a disk's record from its first mount in the mount table (szDevPath
// as ExtVolInfoBegin gives it): mount point, share path (the mount point
// until fillShare names a share's), file system type; runs fillShare with
// the whole mount point (0, or -1 logged by it), then sizes the volume
// (failed when it cannot) and marks it corrupt when mounted so. 1 filled,
// 0 not mounted, -1 the mount table unreadable (errno kept for the caller's
// log), -2 fillShare failed.
int ExtVolMountFill(const char *szDevPath, ORVAEXTVOLINFO *pInfo,
                    const std::function<int(const std::string &mountPoint)> &fillShare);

}  // namespace orva::extvol

#endif
