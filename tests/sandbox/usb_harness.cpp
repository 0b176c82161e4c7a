/*
 * Lays out fake USB state: a device list, block device links and a disk image with a partition
 * table. The first two cover a kernel folder with a tmpfs and then write plain entries into it;
 * MakeBackupDisk combines the sector builders' output into an image and attaches it as a loop
 * device.
 */
#include "usb_harness.h"

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "disk_harness.h"
#include "harness.h"

namespace orvatest {

namespace {

// Mounts a tmpfs once per process over a kernel folder.
void TmpfsOnce(const char *szPath, bool *pfDone)
{
    // A second mount would hide what earlier calls wrote, so each caller keeps its own flag.
    if (!*pfDone) {
        MountTmpfs(szPath);
        *pfDone = true;
    }
}

}  // namespace

void UsbDeviceList(const std::string &text)
{
    static bool s_fMounted;
    TmpfsOnce("/proc/bus", &s_fMounted);
    MkdirP("/proc/bus/usb");
    WriteFile("/proc/bus/usb/devices", text, 0444);
}

void SysBlockDeviceLink(const std::string &disk, const std::string &target)
{
    static bool s_fMounted;
    TmpfsOnce("/sys/block", &s_fMounted);
    MkdirP(target);
    MkdirP("/sys/block/" + disk);
    std::string link = "/sys/block/" + disk + "/device";
    // symlink fails on an existing name; removing it lets a later call point the disk elsewhere.
    unlink(link.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link << ": " << strerror(errno);
}

std::string MbrSector(unsigned char partType, uint32_t startSector)
{
    std::string s(512, '\0');
    s[446] = '\x80';
    s[450] = static_cast<char>(partType);
    for (int i = 0; i < 4; i++) {
        // Little-endian, as the MBR wants it: 16064 (0x3EC0) is stored as C0 3E 00 00.
        s[454 + i] = static_cast<char>((startSector >> (8 * i)) & 0xFF);
    }
    s[510] = '\x55';
    s[511] = '\xAA';
    return s;
}

std::string BackupMarkerSector(bool fNul)
{
    std::string s = "U6S5B4B3K2P1M0G";
    // The text has 15 characters, so this sets byte 15, the one fNul decides.
    s.push_back(fNul ? '\0' : 'X');
    s.resize(512, '\0');
    return s;
}

void MakeBackupDisk(const std::string &devPath, unsigned char partType, uint32_t startSector,
                    const std::string &markerSector, uint64_t cbSize)
{
    std::string image = "/tmp/" + devPath.substr(devPath.rfind('/') + 1) + ".img";
    MakeImage(image, cbSize);
    WriteAt(image, 0, MbrSector(partType, startSector));
    if (!markerSector.empty()) {
        // The marker's place is fixed at sector 16064, whatever startSector the partition table
        // names.
        WriteAt(image, 16064ull * 512, markerSector);
    }
    ASSERT_FALSE(LoopAttach(image, devPath).empty());
}

}  // namespace orvatest
