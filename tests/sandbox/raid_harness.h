// Helpers for tests of software-RAID arrays: stand-in md nodes served by the
// stand-in kernel (fakekernel/fk_md.cpp), the arrays' sysfs files, fixtures
// over "/proc/devices" and "/proc/partitions", real md superblocks written
// onto loop-backed partitions, and "/sbin/mdadm" as a recorder in front of
// the real tool.
#ifndef ORVA_TEST_RAID_HARNESS_H
#define ORVA_TEST_RAID_HARNESS_H

#include <stdint.h>

#include <array>
#include <string>

namespace orvatest {

constexpr unsigned kMdMajor = 9;

// What the stand-in kernel answers for one md node.
struct MdArray {
    int level = 5;               // md level number (-1 linear, 10 RAID 10)
    int sizeKiB = 0;             // the size field of the array information
    int raidDisks = 0;
    int activeDisks = 0;
    int spareDisks = 0;
    int majorVersion = 1;        // metadata versions
    int minorVersion = 2;
    uint64_t cbSize = 0;         // BLKGETSIZE64
    int infoErr = 0;             // GET_ARRAY_INFO fails with this errno (ENODEV: no array)
    int sizeErr = 0;             // BLKGETSIZE64 fails with this errno
};

// Makes devPath ("/dev/md2") a node the stand-in kernel serves: it opens,
// fstat reports a block node (major, minor), the requests answer `array`.
void MdNode(const std::string &devPath, const MdArray &array, unsigned major = kMdMajor, unsigned minor = 0);
// A node on which no array runs (GET_ARRAY_INFO fails with ENODEV).
void MdNodeWithoutArray(const std::string &devPath, unsigned major = kMdMajor, unsigned minor = 0);

// A tmpfs over "/sys/block" (once per test); the files of array `md`
// ("md2"): its folder, a member folder "md/dev-<member>" with "state" and
// "slot" (written as given, so give the line feed), "md/component_size".
void SysBlockMd(const std::string &md);
void SysMdMember(const std::string &md, const std::string &member, const std::string &state,
                 const std::string &slot);
void SysMdComponentSize(const std::string &md, const std::string &content);

// Puts content over a file of "/proc" ("/proc/devices", "/proc/partitions")
// for the whole root, children included.
void FakeProcFile(const std::string &procPath, const std::string &content);

// A member partition: a sparse image of cbSize bytes on a loop device that
// is also named devPath ("/dev/hda3"). Returns the loop device.
std::string MdMemberPartition(const std::string &devPath, uint64_t cbSize);

// An md superblock to write. The uuid bytes are written as the format keeps
// them: 1.2 in byte order, 0.90 as four host-order words.
struct MdSuperblock {
    std::array<uint8_t, 16> uuid{};
    int level = 5;
    int raidDisks = 4;
    int role = 0;                // slot of this member (1.2: its dev_roles entry)
    uint64_t events = 1;
    int mdMinor = 2;             // 0.90: preferred minor
    std::string name = "orva:2"; // 1.2: set name
};
// A 1.2 superblock at byte 4096 with its checksum.
void WriteSuperblock12(const std::string &devPath, const MdSuperblock &sb);
// A 0.90 superblock in the last 64 KiB-aligned 64 KiB of a device of
// cbDevice bytes, with its checksum.
void WriteSuperblock090(const std::string &devPath, uint64_t cbDevice, const MdSuperblock &sb);

// The real tool, kept at another path once the stand-in is installed.
constexpr char kRealMdadm[] = "/.sandbox/mdadm.real";
bool MdadmInstalled();
// Installs a recorder at "/sbin/mdadm": every call is recorded
// (FakeProgramCalls); "-S" exits with stopExit, "--zero-superblock" with
// wipeExit when that is 0 or more; every other call runs the real tool with
// the same arguments and its status.
void InstallMdadmStandIn(int stopExit = 0, int wipeExit = -1);
// Runs the real "mdadm -E devPath": its standard output; *pStatus gets the
// exit status.
std::string RealMdadmExamine(const std::string &devPath, int *pStatus = nullptr);

}  // namespace orvatest

#endif
