/*
 * Building blocks for describing an external disk's mount: they split mount-table lines, match
 * devices to a disk, fill fixed buffers, size a file system and look up the share recorded for a
 * disk's GUID. A parsed MountLine only points into the line it came from, so that line must
 * outlive it.
 */
#include <string.h>
#include <sys/vfs.h>

#include <string>

#include "orva/file.h"
#include "orva/ownfile.h"
#include "orva/share.h"
#include "volume_internal.h"

namespace orva::extvol {

bool ParseMountLine(std::string_view line, MountLine *pMount)
{
    // The seventh slot exists to tell a line with too many fields from one with exactly six.
    std::string_view fields[7];
    int n = 0;
    size_t pos = 0;
    while (n < 7) {
        pos = line.find_first_not_of(" \t\n", pos);
        if (pos == std::string_view::npos) {
            break;
        }
        size_t end = line.find_first_of(" \t\n", pos);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        fields[n++] = line.substr(pos, end - pos);
        pos = end;
    }
    if (n != 6 || fields[2] == "aufs") {
        return false;
    }
    *pMount = {fields[0], fields[1], fields[2], fields[3]};
    return true;
}

bool IsDiskMount(std::string_view device, std::string_view diskPath, int *pPartNum)
{
    if (!device.starts_with(diskPath)) {
        return false;
    }
    std::string_view rest = device.substr(diskPath.size());
    if (rest.empty()) {
        *pPartNum = -1;
        return true;
    }
    // Nine digits at most keep the number within an int. For "/dev/sda12" and "/dev/sda" the rest
    // is "12", which gives 1 * 10 + 2 = 12.
    if (rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    int n = 0;
    for (char c : rest) {
        n = n * 10 + (c - '0');
    }
    *pPartNum = n;
    return true;
}

std::string_view ReportedType(std::string_view type)
{
    return type == "fuseblk" ? std::string_view("ntfs") : type;
}

void CopyText(char *szOut, size_t cbOut, std::string_view text)
{
    // Leaves room for the NUL: with cbOut 4, "abcd" is cut to three bytes. cbOut must be at least
    // 1, or cbOut - 1 wraps.
    size_t cb = text.size() < cbOut ? text.size() : cbOut - 1;
    memcpy(szOut, text.data(), cb);
    szOut[cb] = '\0';
}

bool MountSizes(const char *szMountPoint, uint64_t *pullTotalMiB, uint64_t *pullUsedMiB)
{
    struct statfs st;
    if (statfs(szMountPoint, &st) != 0) {
        return false;
    }
    constexpr uint64_t kMiB = 1024 * 1024;
    uint64_t cbBlock = static_cast<uint64_t>(st.f_bsize);
    // Adding kMiB - 1 rounds up: 1000 blocks of 4096 bytes are 4096000 bytes, reported as 4 MiB.
    // With 300 blocks available, avail is 2 MiB and used is 2 MiB.
    uint64_t total = (static_cast<uint64_t>(st.f_blocks) * cbBlock + kMiB - 1) / kMiB;
    uint64_t avail = (static_cast<uint64_t>(st.f_bavail) * cbBlock + kMiB - 1) / kMiB;
    *pullTotalMiB = total;
    *pullUsedMiB = total > avail ? total - avail : 0;
    return true;
}

bool DiskGuid(const char *szGuidTab, const char *szDisk, char *szGuid, size_t cbGuid)
{
    return OLIBCFileGetKeyValue(szGuidTab, szDisk, szGuid, static_cast<int>(cbGuid), OLIB_FILE_KEY_OWN) > 0 &&
           szGuid[0] != '\0';
}

bool ShareFromMap(const char *szGuid, std::string_view mountPoint, char *szName, size_t cbName, char *szPath,
                  size_t cbPath)
{
    // The key is the GUID, a bar and whatever follows the last dash of the mount point: GUID "G"
    // at "/mnt/disk-2" gives "G|2", and without a dash just "G|".
    std::string key = std::string(szGuid) + "|";
    size_t dash = mountPoint.rfind('-');
    if (dash != std::string_view::npos) {
        key += mountPoint.substr(dash + 1);
    }
    ORVASHARE *pShare = nullptr;
    int r = ORVAShareMapGet(key.c_str(), &pShare);
    // 2: the display name is no share now, but the record still stands for it.
    bool fFound = (r == 1 || r == 2) && pShare != nullptr;
    if (fFound) {
        CopyText(szName, cbName, pShare->szName != nullptr ? pShare->szName : "");
        CopyText(szPath, cbPath, pShare->szPath != nullptr ? pShare->szPath : "");
    }
    ORVAShareFree(pShare);
    return fFound;
}

}  // namespace orva::extvol
