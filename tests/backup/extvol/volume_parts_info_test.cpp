// Partitions of external disks: loop-backed disks, real tmpfs mounts at the
// mount points with a mount table of their own, and the share map as a
// fixture.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "orva/backup.h"
#include "orva/extvol.h"
#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/usb_harness.h"
#include "share_fixture.h"

using namespace orvatest;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Dropping the five characters of "/dev/" backs "/dev/sdb" with "/tmp/sdb.img". A failed ASSERT
// here returns from this helper only: the test is marked failed but runs on, so look at the attach
// error first.
void MakeDisk(const std::string &devPath, uint64_t cbSize = 64 * kMiB)
{
    std::string image = "/tmp/" + devPath.substr(5) + ".img";
    MakeImage(image, cbSize);
    ASSERT_FALSE(LoopAttach(image, devPath).empty());
}

// A tmpfs of 10 MiB and one byte with 1 MiB and one byte in use: 11 MiB
// total (rounded up), 9 MiB available, so 2 MiB used.
void MountSizedVolume(const std::string &path)
{
    // With 4 KiB pages the odd byte makes 2561 pages, and the file below takes 257 of them. That
    // leaves 2304 pages, exactly 9 MiB, while the total counts as 11 MiB, so used is 11 - 9 = 2.
    // Without the extra bytes the rounding would not be tested.
    MountTmpfs(path, 0, "size=10485761");
    WriteFile(path + "/data", std::string(kMiB + 1, 'x'));
}

// A disk number takes two look-ups, device to guid and guid to number: sdb gives GUID-B gives 1.
// GUID-X is left out of the number map on purpose, so sde has a guid but no number. eSATA disks
// use a pair of files of their own, so hdc can be number 1 beside sdb.
void LayUsbNumbers()
{
    WriteFile("/tmp/usbguidtab", "sdb=GUID-B\nsdc=GUID-C\nsde=GUID-X\n");
    WriteFile("/usr/orva/etc/usbno_guid.map", "1=GUID-B\n2=GUID-C\n");
    WriteFile("/tmp/esataguidtab", "hdc=GUID-S\n");
    WriteFile("/usr/orva/etc/esatano_guid.map", "1=GUID-S\n");
}

// The memory comes from malloc, so the deleter must be free.
std::unique_ptr<ORVAVOLPARTSINFO, decltype(&free)> NewPartsInfo()
{
    void *p = malloc(sizeof(ORVAVOLPARTSINFO));
    // A non-zero fill makes a field the call forgets to set show up as garbage instead of passing
    // for 0 or an empty string.
    memset(p, 0xA5, sizeof(ORVAVOLPARTSINFO));
    return {static_cast<ORVAVOLPARTSINFO *>(p), &free};
}

}  // namespace

// Checks how mount lines become partition records, then how the share map overrides the names
// taken from the mount points.
TEST(VolumePartsInfoGetByDev, PartitionedUsbDisk)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    MountSizedVolume("/volumeUSB1/usbshare1-1");
    MountTmpfs("/volumeUSB1/usbshare1-2");
    // Three of the seven lines give a record: sdb1, sdb2 and the tab-separated sdb3. The aufs line
    // on sdb1, sdba1 (another disk whose name merely starts with "sdb") and the sdb4 line with a
    // seventh field must give none.
    FakeProcMounts(
        "rootfs / rootfs rw 0 0\n"
        "/dev/sdb1 /volumeUSB1/usbshare1-1 vfat rw,relatime 0 0\n"
        "/dev/sdb1 /volumeUSB1/usbshare1-1/union aufs rw 0 0\n"
        "/dev/sdba1 /volumeUSB9/usbshare9 vfat rw 0 0\n"
        "/dev/sdb2 /volumeUSB1/usbshare1-2 fuseblk rw,corrupt 0 0\n"
        "/dev/sdb4 /volumeUSB1/usbshare1-4 vfat rw 0 0 extra\n"
        "/dev/sdb3\t/volumeUSB1/usbshare1-3\text4\trw\t0\t0\n");
    auto pInfo = NewPartsInfo();
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    EXPECT_EQ(pInfo->ullTotalMiB, 64u);
    // Stays 0 although partition 1 reports 2 MiB used, so the disk's figure is not the sum of its
    // partitions.
    EXPECT_EQ(pInfo->ullUsedMiB, 0u);
    EXPECT_EQ(pInfo->state, 0u);
    EXPECT_EQ(pInfo->isBackupDisk, 0u);
    EXPECT_EQ(pInfo->diskNumber, 1);
    EXPECT_STREQ(pInfo->szTitle, "USB Disk 1");
    EXPECT_STREQ(pInfo->szBackupFS, "");
    // Must be an ASSERT: the loop below indexes the three expected rows by count, and a larger
    // count would read past them.
    ASSERT_EQ(pInfo->count, 3u);

    // The type "fuseblk" is reported as "ntfs". State is 0 for a usable mount, 1 for one with the
    // "corrupt" option and 2 where the table names a mount point that has nothing mounted on it.
    struct Expected {
        int partNum;
        const char *szMount;
        const char *szType;
        const char *szShare;
        const char *szTitle;
        uint64_t total, used;
        uint32_t state;
    } expected[] = {
        {1, "/volumeUSB1/usbshare1-1", "vfat", "usbshare1-1", "USB Disk 1 Partition 1", 11, 2, 0},
        {2, "/volumeUSB1/usbshare1-2", "ntfs", "usbshare1-2", "USB Disk 1 Partition 2", 0, 0, 1},
        {3, "/volumeUSB1/usbshare1-3", "ext4", "usbshare1-3", "USB Disk 1 Partition 3", 0, 0, 2},  // not mounted here
    };
    for (uint32_t i = 0; i < pInfo->count; i++) {
        const ORVAVOLPARTINFO &part = pInfo->rgPart[i];
        const Expected &e = expected[i];
        EXPECT_EQ(part.partNum, e.partNum) << i;
        EXPECT_STREQ(part.szMountPoint, e.szMount) << i;
        EXPECT_STREQ(part.szFSType, e.szType) << i;
        EXPECT_STREQ(part.szShareName, e.szShare) << i;
        EXPECT_STREQ(part.szTitle, e.szTitle) << i;
        EXPECT_EQ(part.state, e.state) << i;
        // Follows the table line, not the file system: partition 3 counts as mounted although its
        // state is 2.
        EXPECT_EQ(part.mounted, 1u) << i;
        // EXPECT_EQ on C strings compares addresses, so the entry has to point at the record's own
        // name buffer; an equal copy elsewhere would fail. A plain copy of the struct would
        // therefore still point into the old one.
        EXPECT_EQ(pInfo->rgszShareName[i], part.szShareName) << i;
        // The sizes in row 2 are fillers, not expectations: they are not compared for the corrupt
        // mount.
        if (i != 1) {
            EXPECT_EQ(part.ullTotalMiB, e.total) << i;
            EXPECT_EQ(part.ullUsedMiB, e.used) << i;
        }
    }
    // Each partition asks the map with the guid, "|" and its number.
    sharefixture::LayShares({});
    // The "GUID-B|" section is a decoy: a partition that asked without its number would come back
    // as "whole" instead of "m1" to "m3".
    sharefixture::LayShareMap({{"GUID-B|", {"whole", "/volumeUSB1/whole"}},
                               {"GUID-B|1", {"m1", "/volumeUSB1/m1"}},
                               {"GUID-B|2", {"m2", "/volumeUSB1/m2"}},
                               {"GUID-B|3", {"m3", "/volumeUSB1/m3"}}});
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    ASSERT_EQ(pInfo->count, 3u);
    for (uint32_t i = 0; i < pInfo->count; i++) {
        EXPECT_EQ(pInfo->rgPart[i].szShareName, "m" + std::to_string(i + 1)) << i;
    }
}

// Covers the three outcomes of a map look-up. The first two take both name and path from the map;
// the last falls back to the final part of the mount point.
TEST(VolumePartsInfoGetByDev, ShareMapHits)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    FakeProcMounts(
        "/dev/sdb1 /volumeUSB1/usbshare1-1 vfat rw 0 0\n"
        "/dev/sdb2 /volumeUSB1/usbshare1-2 vfat rw 0 0\n"
        "/dev/sdb3 /volumeUSB1/usbshare1-3 vfat rw 0 0\n");
    // Partition 1: its display name is a share now (2); partition 2: a
    // record (1); partition 3: a section no record can be built from (-1).
    sharefixture::LayShares({{"gone-share", "/volume1/gone-share"}});
    // The path of section 3 has no leading slash, which is what keeps a record from being built.
    sharefixture::LayShareMap({{"GUID-B|1", {"gone-share", "/volumeUSB1/usbshare1-1/gone"}},
                               {"GUID-B|2", {"photos", "/volumeUSB1/usbshare1-2/photos"}},
                               {"GUID-B|3", {"relative", "volumeUSB1/usbshare1-3"}}});
    auto pInfo = NewPartsInfo();
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    ASSERT_EQ(pInfo->count, 3u);
    EXPECT_STREQ(pInfo->rgPart[0].szShareName, "gone-share");
    EXPECT_STREQ(pInfo->rgPart[0].szSharePath, "/volumeUSB1/usbshare1-1/gone");
    EXPECT_STREQ(pInfo->rgPart[1].szShareName, "photos");
    EXPECT_STREQ(pInfo->rgPart[1].szSharePath, "/volumeUSB1/usbshare1-2/photos");
    EXPECT_STREQ(pInfo->rgPart[2].szShareName, "usbshare1-3");  // a failure falls through
}

// Covers names taken from the mount point. A bare "usbshare" or "usbbackup" gets the disk number,
// while "usbbackup1-2" is kept as it is. "/volumeUSB3" has no share part, so the name uses the 3
// from the path, not disk number 1, and the share path is filled in.
TEST(VolumePartsInfoGetByDev, ShareAndBackupWords)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    FakeProcMounts(
        "/dev/sdb /volumeUSB1/usbshare vfat rw 0 0\n"
        "/dev/sdb1 /volumeUSB1/usbbackup vfat rw 0 0\n"
        "/dev/sdb2 /volumeUSB1/usbbackup1-2 vfat rw 0 0\n"
        "/dev/sdb3 /volumeUSB3 vfat rw 0 0\n");
    auto pInfo = NewPartsInfo();
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    ASSERT_EQ(pInfo->count, 4u);
    struct Expected {
        int partNum;
        const char *szShare;
        const char *szPath;
        const char *szTitle;
    } expected[] = {
        {-1, "usbshare1", "", "USB Disk 1"},  // the word alone gets the disk number
        {1, "usbbackup1", "", "USB Disk 1 Partition 1"},
        {2, "usbbackup1-2", "", "USB Disk 1 Partition 2"},
        {3, "usbshare3", "/volumeUSB3/usbshare", "USB Disk 1 Partition 3"},
    };
    for (uint32_t i = 0; i < pInfo->count; i++) {
        EXPECT_EQ(pInfo->rgPart[i].partNum, expected[i].partNum) << i;
        EXPECT_STREQ(pInfo->rgPart[i].szShareName, expected[i].szShare) << i;
        EXPECT_STREQ(pInfo->rgPart[i].szSharePath, expected[i].szPath) << i;
        EXPECT_STREQ(pInfo->rgPart[i].szTitle, expected[i].szTitle) << i;
    }
    // The word "usbbackup" in a mount point does not make a backup disk; the BackupDisk test shows
    // the flag depends on the disk's layout.
    EXPECT_EQ(pInfo->isBackupDisk, 0u);
    // The map is asked with "GUID-B|" for every mount point without "-",
    // with "GUID-B|2" for "usbbackup1-2".
    sharefixture::LayShares({});
    // The key's number comes from the mount point, not the device: /dev/sdb1 on
    // "/volumeUSB1/usbbackup" asks with "GUID-B|" and gets "whole".
    sharefixture::LayShareMap({{"GUID-B|", {"whole", "/volumeUSB1/whole"}}, {"GUID-B|2", {"two", "/volumeUSB1/two"}}});
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    ASSERT_EQ(pInfo->count, 4u);
    const char *rgszMapped[] = {"whole", "whole", "two", "whole"};
    for (uint32_t i = 0; i < pInfo->count; i++) {
        EXPECT_STREQ(pInfo->rgPart[i].szShareName, rgszMapped[i]) << i;
    }
}

// The eSATA counterpart, chosen by a last argument of 0. The number comes from the eSATA guid
// files, and the title has no space before it.
TEST(VolumePartsInfoGetByDev, EsataDisk)
{
    LayUsbNumbers();
    MakeDisk("/dev/hdc");
    FakeProcMounts(
        "/dev/hdc /volumeSATA1/satashare ext4 rw 0 0\n"
        "/dev/hdc2 /volumeSATA1/satashare1-2 ext4 rw 0 0\n"
        "/dev/hdc3 /volumeSATA1 ext4 rw 0 0\n");
    auto pInfo = NewPartsInfo();
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("hdc", pInfo.get(), 0), 0);
    EXPECT_STREQ(pInfo->szTitle, "External SATA Disk1");
    EXPECT_EQ(pInfo->diskNumber, 1);
    EXPECT_EQ(pInfo->state, 0u);
    ASSERT_EQ(pInfo->count, 3u);
    EXPECT_STREQ(pInfo->rgPart[0].szShareName, "satashare");  // no number appended for eSATA
    EXPECT_STREQ(pInfo->rgPart[0].szTitle, "External SATA Disk1");
    EXPECT_STREQ(pInfo->rgPart[1].szShareName, "satashare1-2");
    EXPECT_STREQ(pInfo->rgPart[1].szTitle, "External SATA Disk1 Partition 2");
    EXPECT_STREQ(pInfo->rgPart[2].szShareName, "satashare1");
    EXPECT_STREQ(pInfo->rgPart[2].szSharePath, "/volumeSATA1/satashare");
    // The map is asked with the eSATA disk's guid.
    sharefixture::LayShares({});
    sharefixture::LayShareMap(
        {{"GUID-S|", {"whole", "/volumeSATA1/whole"}}, {"GUID-S|2", {"two", "/volumeSATA1/two"}}});
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("hdc", pInfo.get(), 0), 0);
    ASSERT_EQ(pInfo->count, 3u);
    EXPECT_STREQ(pInfo->rgPart[0].szShareName, "whole");
    EXPECT_STREQ(pInfo->rgPart[1].szShareName, "two");
    EXPECT_STREQ(pInfo->rgPart[2].szShareName, "whole");
}

TEST(VolumePartsInfoGetByDev, BackupDisk)
{
    LayUsbNumbers();
    MakeBackupDisk("/dev/sdb", 0x0B, 16065, BackupMarkerSector());
    FakeProcMounts("/dev/sdb1 /volumeUSB1 vfat rw 0 0\n");
    auto pInfo = NewPartsInfo();
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    EXPECT_EQ(pInfo->isBackupDisk, 1u);
    ASSERT_EQ(pInfo->count, 1u);
    // A backup disk mounted on the bare volume gets "usbbackup" with no number, where an ordinary
    // disk would get "usbshare1".
    EXPECT_STREQ(pInfo->rgPart[0].szShareName, "usbbackup");
    EXPECT_STREQ(pInfo->rgPart[0].szSharePath, "/volumeUSB1/usbbackup");
    EXPECT_STREQ(pInfo->szBackupFS, "");
    EXPECT_EQ(pInfo->ullTotalMiB, 16u);

    // Not mounted: the flag and the file system's name.
    FakeProcMounts("/dev/sdc1 /volumeUSB2 vfat rw 0 0\n");
    // The same buffer is used again, so count has to be reset from 1 to 0. The file system's name
    // is given only now that the backup disk has no mount line.
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    EXPECT_EQ(pInfo->count, 0u);
    EXPECT_EQ(pInfo->isBackupDisk, 1u);
    EXPECT_STREQ(pInfo->szBackupFS, "vfat");

    // Not a backup disk (partition at 2048): no flag, no name.
    MakeBackupDisk("/dev/sdd", 0x0B, 2048, BackupMarkerSector());
    WriteFile("/tmp/usbguidtab", "sdd=GUID-B\n");
    // The table still lists only sdc1, so sdd is unmounted too. Its empty name is therefore due to
    // the partition's start, not to a mount.
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdd", pInfo.get(), 1), 0);
    EXPECT_EQ(pInfo->isBackupDisk, 0u);
    EXPECT_STREQ(pInfo->szBackupFS, "");
}

TEST(VolumePartsInfoGetByDev, CardReader)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdc");
    SysBlockDeviceLink("sdc", "/sys/block/.devices/platform/sdcard/host0/target0");
    // This is the start of the link target above without "/sys", which is how sdc is recognised as
    // a card.
    WriteFile("/tmp/cardreader", "/block/.devices/platform/sdcard\n");
    FakeProcMounts(
        "/dev/sdc /volumeUSB2/usbshare vfat rw 0 0\n"
        "/dev/sdc2 /volumeUSB2/usbshare2-2 vfat rw 0 0\n");
    auto pInfo = NewPartsInfo();
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdc", pInfo.get(), 1), 0);
    EXPECT_STREQ(pInfo->szTitle, "SD Card 1");
    // The disk number stays 2, from the guid map, while title and share names carry 1.
    // "usbshare2-2" thus becomes "sdshare1-2": word and disk number change, the partition suffix
    // stays.
    EXPECT_EQ(pInfo->diskNumber, 2);
    ASSERT_EQ(pInfo->count, 2u);
    EXPECT_STREQ(pInfo->rgPart[0].szShareName, "sdshare1");
    EXPECT_STREQ(pInfo->rgPart[0].szTitle, "SD Card 1");
    EXPECT_STREQ(pInfo->rgPart[1].szShareName, "sdshare1-2");
    EXPECT_STREQ(pInfo->rgPart[1].szTitle, "SD Card 1 Partition 2");
}

TEST(VolumePartsInfoGetByDev, UnknownDiskAndUnreadableSector)
{
    LayUsbNumbers();
    MakeDisk("/dev/sde");
    FakeProcMounts("/dev/sde1 /volumeUSB4/usbshare4-1 vfat rw 0 0\n");
    auto pInfo = NewPartsInfo();
    size_t mark = SyslogMark();
    // A missing number is not an error: the call returns 0 and still lists the partition, with
    // state 2, number -1 and a title that ends in a blank.
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sde", pInfo.get(), 1), 0);
    EXPECT_STREQ(pInfo->szTitle, "USB Disk ");
    EXPECT_EQ(pInfo->state, 2u);
    EXPECT_EQ(pInfo->diskNumber, -1);
    EXPECT_EQ(pInfo->count, 1u);
    EXPECT_TRUE(SyslogHas(mark, "volume_parts_info_get_by_dev:<digits> Dev:sde cannot find PostfixNumber."));

    // A node with no device: no sector, no size.
    MakeBlockNode("/dev/sdb", kUnregisteredMajor, 0);
    mark = SyslogMark();
    // Here the number is found, since it comes from the guid files and not from the disk. State 2
    // now means the disk could not be read.
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    EXPECT_EQ(pInfo->state, 2u);
    EXPECT_EQ(pInfo->diskNumber, 1);
    EXPECT_STREQ(pInfo->szTitle, "USB Disk 1");
    EXPECT_EQ(pInfo->ullTotalMiB, 0u);
    EXPECT_TRUE(SyslogHas(mark, "volume_parts_info_get_by_dev:<digits> failed to get disk '/dev/sdb' size"));

    // eSATA: the size request is not asked, the sector still is.
    MakeBlockNode("/dev/hdc", kUnregisteredMajor, 0);
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("hdc", pInfo.get(), 0), 0);
    EXPECT_EQ(pInfo->state, 2u);
}

TEST(VolumePartsInfoGetByDev, TooManyMountsAndFailures)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    std::string table;
    // Two lines over the limit of 512: the message is looked for with the second, 514, so the
    // table must be read on after the array is full.
    for (int i = 1; i <= 514; i++) {
        table += "/dev/sdb" + std::to_string(i) + " /volumeUSB1/usbshare1-" + std::to_string(i) + " vfat rw 0 0\n";
    }
    FakeProcMounts(table);
    auto pInfo = NewPartsInfo();
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), 0);
    EXPECT_EQ(pInfo->count, 512u);
    EXPECT_STREQ(pInfo->rgPart[511].szMountPoint, "/volumeUSB1/usbshare1-512");
    EXPECT_TRUE(SyslogHas(mark,
                          "volume_parts_info_get_by_dev:<digits> Dev:sdb has more than 512 mounts, "
                          "/volumeUSB1/usbshare1-514 left out"));

    BreakProcMounts();
    mark = SyslogMark();
    // A table that cannot be opened fails the call, unlike a table without the disk, which returns
    // 0 with count 0.
    EXPECT_EQ(ORVAVolumePartsInfoGetByDev("sdb", pInfo.get(), 1), -1);
    EXPECT_TRUE(
        SyslogHas(mark, "volume_parts_info_get_by_dev:<digits> Failed to open /proc/mounts. (errno = <digits>)"));

    // Cleared first, so the code checked below can only come from the call with the null device.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVolumePartsInfoGetByDev(nullptr, pInfo.get(), 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAVolumePartsInfoGetByDev("sdb", nullptr, 1), -1);
}
