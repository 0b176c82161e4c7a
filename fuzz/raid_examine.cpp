// What the RAID module reads from outside: the examine report of the RAID
// tool, "/proc/devices" (the "mdp" major), an array's "component_size" and
// a member's "state" and "slot" files of sysfs. Input: a selector byte, then
// up to four parts separated by NUL bytes: the report, the devices text, the
// component size, the state file; the rest is the slot file.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "sdk/storage/raid/raid_internal.h"

namespace {

const char kMember[] = "/sys/block/md0/md/dev-sdb3";

bool Ended(const char *sz, size_t cb)
{
    return strnlen(sz, cb) < cb;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    // A regular file's descriptor stands for array 0: its device number is 0.
    mkdir("/sys/block", 0755);
    if (mount("tmpfs", "/sys/block", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755") != 0) {
        perror("mount tmpfs on /sys/block");
        abort();
    }
    mkdir("/sys/block/md0", 0755);
    mkdir("/sys/block/md0/md", 0755);
    mkdir(kMember, 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string report = in.Text('\0');
    std::string devices = in.Text('\0');
    std::string size = in.Text('\0');
    std::string state = in.Text('\0');
    std::string slot = in.Rest();

    // The report is given with its length: a NUL-free text, cut anywhere.
    ORVARAIDSB sb;
    memset(&sb, 0, sizeof(sb));
    int r = ORVARaidISuperblockParse(report.data(), report.size(), &sb);
    if (r < -1 || r > 1 || (r == 0) != report.empty()) {
        abort();
    }
    if (!Ended(sb.szUuid, sizeof(sb.szUuid)) || !Ended(sb.szArrayPath, sizeof(sb.szArrayPath)) ||
        (sb.szArrayPath[0] != '\0' && strncmp(sb.szArrayPath, "/dev/md", 7) != 0)) {
        abort();
    }

    int major = ORVARaidIMdpMajorParse(devices.c_str());
    if (major < -1) {
        abort();
    }

    std::string sizeFile = "/sys/block/md0/md/component_size";
    orvafuzz::WriteWhole(sizeFile, size.data(), size.size());
    int fd = open(sizeFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        abort();
    }
    uint64_t kib = ORVARaidIComponentSizeGet(fd);
    close(fd);
    if (kib > static_cast<uint64_t>(INT64_MAX)) {
        abort();
    }

    orvafuzz::WriteWhole(std::string(kMember) + "/state", state.data(), state.size());
    std::string slotFile = std::string(kMember) + "/slot";
    if (sel & 1) {
        orvafuzz::WriteWhole(slotFile, slot.data(), slot.size());
    } else {
        unlink(slotFile.c_str());
    }
    ORVARAIDDISK *pDisk = nullptr;
    r = ORVARaidDiskCreate(kMember, &pDisk);
    if (r == 0) {
        if (pDisk == nullptr || strcmp(pDisk->szDevPath, "/dev/sdb3") != 0) {
            abort();
        }
        ORVARaidDiskListFree(pDisk);
    } else if (r != -1 || pDisk != nullptr) {
        abort();
    }
    return 0;
}
