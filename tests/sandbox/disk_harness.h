// Helpers for tests of mounts, disks and devices in an appliance root. Every
// mount and node lives in the test's private mount namespace and /dev; loop
// devices are detached when the test process ends.
#ifndef ORVA_TEST_DISK_HARNESS_H
#define ORVA_TEST_DISK_HARNESS_H

#include <stdint.h>
#include <sys/mount.h>

#include <string>
#include <vector>

namespace orvatest {

// Mounts a fresh tmpfs at path (made first). flags: MS_RDONLY etc.
void MountTmpfs(const std::string &path, unsigned long flags = 0, const std::string &options = "");
// Mounts a device (e.g. a loop device) at path (made first).
void MountDevice(const std::string &dev, const std::string &path, const std::string &type, unsigned long flags = 0);
void Unmount(const std::string &path);

// Puts content in place of "/proc/mounts" for the calling process (its own
// mounts file, which "/proc/mounts" names); child processes see theirs.
void FakeProcMounts(const std::string &content);

// Makes "/proc/mounts" unreadable for the calling process (opening it fails
// with ENXIO).
void BreakProcMounts();

// A sparse image file of the given size.
void MakeImage(const std::string &path, uint64_t cbSize);
// Writes bytes at an offset of a file or device.
void WriteAt(const std::string &path, uint64_t offset, const std::string &bytes);
// An ext4 image, or an ext3 one (no extents) when fExtents is false.
void MakeExtImage(const std::string &path, uint64_t cbSize, bool fExtents = true);

// A fresh file system of type ("ext4": 128 MiB, 65536 inodes; "btrfs":
// 256 MiB) on a loop device, made by "/sbin/mkfs.<type>" (with moreArgs)
// on a sparse image in "/dev/shm", mounted at path (made first; its top
// 1777, as "/tmp"): "" once
// mounted, else what this machine lacks for it (loop devices, the program,
// the kernel's file system).
std::string MountScratchFs(const std::string &type, const std::string &path,
                           const std::vector<std::string> &moreArgs = {});

// Attaches the image to a free loop device; when devPath is given a block
// node of that name (e.g. "/dev/sdb") is made for it too. Returns the loop
// device's path.
std::string LoopAttach(const std::string &image, const std::string &devPath = "");
// A block node; one with an unregistered major answers ENXIO when opened.
void MakeBlockNode(const std::string &path, unsigned major, unsigned minor);
constexpr unsigned kUnregisteredMajor = 240;

// The identify block the stand-in kernel answers for the ATA IDENTIFY DEVICE
// drive command on devPath ("/dev/hda").
void SetIdentifyBlock(const std::string &devPath, const std::vector<unsigned char> &block);
// A 512-byte identify block whose model field (40 bytes at byte 54) holds the
// given bytes as the drive stores them, each pair swapped ("Ab" is stored
// "bA").
std::vector<unsigned char> IdentifyBlockWithModel(const std::string &model);

}  // namespace orvatest

#endif
