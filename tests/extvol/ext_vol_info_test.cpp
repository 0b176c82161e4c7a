// USB and eSATA disks seen as one volume: loop-backed disks, real tmpfs
// mounts, a mount table of their own and the share look-up doubles.
#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/usb_harness.h"
#include "share_doubles.h"

using namespace orvatest;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Drops "/dev/" from the path, so "/dev/sdb" is backed by "/tmp/sdb.img". A failed ASSERT leaves
// only this helper; the calling test goes on, though it is marked as failed.
void MakeDisk(const std::string &devPath)
{
    std::string image = "/tmp/" + devPath.substr(5) + ".img";
    MakeImage(image, 64 * kMiB);
    ASSERT_FALSE(LoopAttach(image, devPath).empty());
}

// Gives sdb the GUID that the map numbers 1, and sdc a GUID that the map lacks. The tests rely on
// this difference once a disk has no mount line to take its number from.
void LayUsbNumbers()
{
    WriteFile("/tmp/usbguidtab", "sdb=GUID-B\nsdc=GUID-X\n");
    WriteFile("/usr/orva/etc/usbno_guid.map", "1=GUID-B\n");
}

}  // namespace

// The disk itself is mounted, not a partition. Its number comes from the mount point, 2, and not
// from the GUID map, which says 1.
TEST(DiskUSBDevGetVolInfo, DiskWithoutPartitionTable)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    // One byte over 10 MiB, so that a total rounded up gives 11 and one cut off would give 10. The
    // file of 1 MiB and one byte does the same for the used size, 2 and not 1.
    MountTmpfs("/volumeUSB2", 0, "size=10485761");
    WriteFile("/volumeUSB2/data", std::string(kMiB + 1, 'x'));
    FakeProcMounts("/dev/sdb /volumeUSB2 fuseblk rw 0 0\n");
    ORVAEXTVOLINFO info;
    // Filled with junk so that a field the call leaves unwritten does not pass for an empty one.
    memset(&info, 0xA5, sizeof(info));
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_STREQ(info.szShareName, "usbshare2");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB2/usbshare");
    EXPECT_STREQ(info.szTitle, "USB Disk 2");
    EXPECT_STREQ(info.szMountPoint, "/volumeUSB2");
    EXPECT_STREQ(info.szFSType, "ntfs");
    EXPECT_EQ(info.ullTotalMiB, 11u);
    EXPECT_EQ(info.ullUsedMiB, 2u);
    EXPECT_EQ(info.state, 0u);
    // Comparing the whole list also checks that the share map was asked exactly once.
    EXPECT_EQ(sharedouble::MapKeysAsked(), std::vector<std::string>{"GUID-B|"});
}

// Runs the naming rules over mount tables alone, with nothing mounted at their paths. That is why
// the expected state is 2, except for the "corrupt" mount option, which gives 1 even so.
TEST(DiskUSBDevGetVolInfo, ShareNamesByMountPoint)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    struct Case {
        const char *szMounts;
        const char *szShare;
        const char *szPath;
        const char *szTitle;
        uint32_t state;
    } cases[] = {
        {"/dev/sdb1 /volumeUSB2/usbshare vfat rw 0 0\n", "usbshare2", "/volumeUSB2/usbshare", "USB Disk 2", 2},
        {"/dev/sdb1 /volumeUSB3/usbbackup vfat rw 0 0\n", "usbbackup", "/volumeUSB3/usbbackup", "USB Disk 3", 2},
        {"/dev/sdb1 /volumeUSB12/x vfat rw,corrupt 0 0\n", "usbshare1", "/volumeUSB12/x/usbshare", "USB Disk 12",
         1},
        // The first line of the disk counts; other disks and the union root do not.
        {"/dev/sdc1 /volumeUSB5 vfat rw 0 0\n/dev/sdb1 /volumeUSB4 aufs rw 0 0\n"
         "/dev/sdb2 /volumeUSB6/usbshare vfat rw 0 0\n/dev/sdb1 /volumeUSB7 vfat rw 0 0\n",
         "usbshare6", "/volumeUSB6/usbshare", "USB Disk 6", 2},
    };
    for (const Case &c : cases) {
        FakeProcMounts(c.szMounts);
        ORVAEXTVOLINFO info;
        ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0) << c.szMounts;
        EXPECT_STREQ(info.szShareName, c.szShare) << c.szMounts;
        EXPECT_STREQ(info.szSharePath, c.szPath) << c.szMounts;
        EXPECT_STREQ(info.szTitle, c.szTitle) << c.szMounts;
        EXPECT_EQ(info.state, c.state) << c.szMounts;  // none of these is mounted here: 2
    }
}

// Two sources of the share name on one disk: first the backup marker decides, with no answer set
// in the share map, then an answer from the map overrides it.
TEST(DiskUSBDevGetVolInfo, ShareMapAndBackupDisk)
{
    LayUsbNumbers();
    MakeBackupDisk("/dev/sdb", 0x07, 16065, BackupMarkerSector());
    MountTmpfs("/volumeUSB1");
    FakeProcMounts("/dev/sdb1 /volumeUSB1 fuseblk rw 0 0\n");
    ORVAEXTVOLINFO info;
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_STREQ(info.szShareName, "usbbackup");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB1/usbbackup");
    EXPECT_EQ(info.state, 0u);

    // From here on the map knows the disk's key, and both name and path must come from its record
    // although the backup marker is still on the disk.
    sharedouble::SetMapAnswer("GUID-B|", 1, {"kept", "/volumeUSB1/kept"});
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_STREQ(info.szShareName, "kept");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB1/kept");
    // The record handed out by the double must have been released again.
    EXPECT_EQ(sharedouble::LiveRecords(), 0);
}

// The table lists only a third disk, sdd. Without a mount line, sdb still gets its number from the
// GUID map, while sdc has none there and is reported as crashed. Both calls return 0, so a caller
// has to look at the state to tell them apart.
TEST(DiskUSBDevGetVolInfo, NoMountLine)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    MakeDisk("/dev/sdc");
    FakeProcMounts("/dev/sdd1 /volumeUSB1 vfat rw 0 0\n");
    ORVAEXTVOLINFO info;
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_STREQ(info.szTitle, "USB Disk 1");
    EXPECT_EQ(info.state, 0u);
    EXPECT_STREQ(info.szMountPoint, "");

    size_t mark = SyslogMark();
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdc", &info), 0);
    EXPECT_STREQ(info.szTitle, "USB Crashed disk");
    EXPECT_EQ(info.state, 2u);
    EXPECT_TRUE(SyslogHas(mark, "volume_info_get_by_usb_dev:<digits> Dev:sdc cannot find PostfixNumber.<any>"));
}

// A disk that cannot be read is still an answer, 0 with state 2; an unreadable mount table and
// null arguments are the cases that return -1.
TEST(DiskUSBDevGetVolInfo, Failures)
{
    LayUsbNumbers();
    // No driver stands behind this major number, so the node exists but opening it fails.
    MakeBlockNode("/dev/sdb", kUnregisteredMajor, 0);
    FakeProcMounts("");
    ORVAEXTVOLINFO info;
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_EQ(info.state, 2u);  // no size, no sector
    EXPECT_STREQ(info.szTitle, "USB Disk 1");

    BreakProcMounts();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVADiskUSBDevGetVolInfo(<digits>): Failed to open /proc/mounts. (errno = <digits>)<any>"));
    // Reset so that the code checked below comes from the null argument and not from the call
    // before.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskUSBDevGetVolInfo(nullptr, &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVADiskUSBDevGetVolInfo("sdb", nullptr), -1);
}

// The eSATA look-up finds its share by walking the share list for a path on the mounted volume, so
// the order and the spelling of the shares set below matter.
TEST(SataGetVolInfo, ShareByPathPrefix)
{
    MakeDisk("/dev/hdc");
    MountTmpfs("/volumeSATA1", 0, "size=10485761");
    WriteFile("/volumeSATA1/data", std::string(kMiB + 1, 'x'));
    FakeProcMounts("/dev/hdc1 /volumeSATA1 ext4 rw 0 0\n");
    // "/volumeSATA10" begins with the text "/volumeSATA1" but is another volume and must not
    // match. "broken" lies on the volume, but its look-up fails, which is logged and passed over.
    // "esata" is the first good match, so "later" must not replace it.
    sharedouble::SetShares({{"other", "/volumeSATA10/satashare"},
                            {"broken", "/volumeSATA1/broken"},
                            {"esata", "/volumeSATA1/satashare"},
                            {"later", "/volumeSATA1/later"}},
                           {"broken"});
    ORVAEXTVOLINFO info;
    memset(&info, 0xA5, sizeof(info));
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVASataGetVolInfo("hdc", &info), 0);
    EXPECT_STREQ(info.szShareName, "esata");
    EXPECT_STREQ(info.szSharePath, "/volumeSATA1/satashare");
    EXPECT_STREQ(info.szTitle, "External SATA Disk");
    EXPECT_STREQ(info.szMountPoint, "/volumeSATA1");
    EXPECT_STREQ(info.szFSType, "ext4");
    EXPECT_EQ(info.ullTotalMiB, 11u);
    EXPECT_EQ(info.ullUsedMiB, 2u);
    EXPECT_EQ(info.state, 0u);
    EXPECT_TRUE(SyslogHas(mark, "sata_get_vol_info:<digits> ORVAShareGet(broken) failed.(1400)"));
    // The share list is asked for once, with this mask.
    EXPECT_EQ(sharedouble::EnumMasksAsked(), std::vector<int>{4});
    EXPECT_EQ(sharedouble::LiveRecords(), 0);
}

// Without a mount line the call still succeeds, but with empty fields, and the share list is not
// even asked for.
TEST(SataGetVolInfo, NoLineCorruptAndFailures)
{
    MakeDisk("/dev/hdc");
    FakeProcMounts("/dev/sdb1 /volumeUSB1 vfat rw 0 0\n");
    ORVAEXTVOLINFO info;
    ASSERT_EQ(ORVASataGetVolInfo("hdc", &info), 0);
    EXPECT_STREQ(info.szTitle, "External SATA Disk");
    EXPECT_STREQ(info.szMountPoint, "");
    EXPECT_STREQ(info.szShareName, "");
    EXPECT_EQ(info.state, 0u);
    EXPECT_TRUE(sharedouble::EnumMasksAsked().empty());

    // Really mounted this time, so the state 1 below comes from the "corrupt" option alone. With
    // no matching share, the share path falls back to the mount point.
    MountTmpfs("/volumeSATA1");
    FakeProcMounts("/dev/hdc /volumeSATA1 ext4 rw,corrupt 0 0\n");
    ASSERT_EQ(ORVASataGetVolInfo("hdc", &info), 0);
    EXPECT_EQ(info.state, 1u);
    EXPECT_STREQ(info.szSharePath, "/volumeSATA1");  // no share found

    // The share list cannot be allocated: fail each allocation in turn until
    // the list's is reached.
    bool fSeen = false;
    // Which allocation belongs to the list is not fixed, so the log line tells when it was hit;
    // results of the other rounds are not checked. The limit of 200 ends the loop if the line
    // never comes.
    for (unsigned nth = 1; nth < 200 && !fSeen; nth++) {
        size_t mark = SyslogMark();
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        int r = ORVASataGetVolInfo("hdc", &info);
        // Cleared before the log is read, so that the fault cannot hit the test's own allocations.
        FaultClearAll();
        if (SyslogHas(mark, "sata_get_vol_info:<digits> OLIBCSzListAlloc(BUFSIZ) failed")) {
            EXPECT_EQ(r, -1);
            fSeen = true;
        }
    }
    // Without this the test would pass even if no round had reached the list's allocation.
    EXPECT_TRUE(fSeen);

    BreakProcMounts();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASataGetVolInfo("hdc", &info), -1);
    EXPECT_TRUE(SyslogHas(mark, "sata_get_vol_info:<digits> Failed to open /proc/mounts. (errno = <digits>)"));
    EXPECT_EQ(ORVASataGetVolInfo(nullptr, &info), -1);
}
