// What the external-disk volume functions read from outside: mount-table
// lines ("/proc/mounts") and a disk's sector 0 with the backup marker sector
// (the backup-disk check). Input: a selector byte, then the mount table up
// to a NUL byte, then sector 0 (512 bytes, padded with zeros) and the
// marker sector.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "orva/backup.h"
#include "sdk/backup/extvol/volume_internal.h"

namespace {

const char kDisk[] = "/dev/sdz";

bool Inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void WriteDisk(const std::string &sector0, const std::string &marker)
{
    int fd = open(kDisk, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        abort();
    }
    std::string block = sector0.substr(0, 512);
    block.resize(512, '\0');
    std::string mark = marker.substr(0, 512);
    mark.resize(512, '\0');
    // A sparse image: only the two sectors read are written.
    if (pwrite(fd, block.data(), 512, 0) != 512 ||
        pwrite(fd, mark.data(), 512, static_cast<off_t>(ORVA_USBBKP_MARKER_SECTOR) * 512) != 512) {
        abort();
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string table = in.Text('\0');
    std::string rest = in.Rest();

    std::string_view sv(table);
    const char *const rgszDisk[] = {"/dev/sdb", "/dev/sdq", "/dev/hda", "/dev/sd"};
    std::string_view disk = rgszDisk[sel & 3];
    while (!sv.empty()) {
        size_t end = sv.find('\n');
        std::string_view line = sv.substr(0, end);
        sv = end == std::string_view::npos ? std::string_view() : sv.substr(end + 1);
        orva::extvol::MountLine mount;
        if (!orva::extvol::ParseMountLine(line, &mount)) {
            continue;
        }
        if (mount.device.empty() || mount.dir.empty() || mount.type.empty() || mount.type == "aufs" ||
            !Inside(mount.device, line) || !Inside(mount.dir, line) || !Inside(mount.type, line) ||
            !Inside(mount.options, line)) {
            abort();
        }
        int part = -2;
        if (orva::extvol::IsDiskMount(mount.device, disk, &part)) {
            // The disk itself, or the disk's path followed by its number.
            if (part < -1 || !mount.device.starts_with(disk) ||
                (part == -1) != (mount.device.size() == disk.size())) {
                abort();
            }
        }
    }

    WriteDisk(rest, rest.size() > 512 ? rest.substr(512) : std::string());
    unsigned char rgSector[512];
    int fsId = -12345;
    int r = ORVAUSBBkpIsDevBkpDisk(kDisk, rgSector, &fsId);
    if (r == 0) {
        if (memcmp(rgSector, ORVA_USBBKP_MARKER, sizeof(ORVA_USBBKP_MARKER)) != 0 || fsId == -12345) {
            abort();
        }
    } else if (r != -1) {
        abort();
    }
    return 0;
}
