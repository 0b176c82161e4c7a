// USB and eSATA disks seen as one volume: loop-backed disks, real tmpfs
// mounts, a mount table of their own; the share map and smb.conf as fixtures.
#include <endian.h>
#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/usb_harness.h"
#include "orva/share.h"
#include "orva/extvol.h"
#include "share_fixture.h"

using namespace orvatest;

namespace {

// Checks how an external USB or SATA disk is described as one volume: share name and path, title,
// mount point, file system, sizes and state. Disks are loop devices or bare nodes, and the mount
// table is a fake that the tests rewrite. Sizes and some states still depend on real tmpfs mounts,
// so a line in the table and an actual mount are set up separately. Share maps, share records and
// injected faults then steer the choice of name and the failure paths.
constexpr uint64_t kMiB = 1024 * 1024;

void MakeDisk(const std::string &devPath)
{
    // Dropping the 5 characters of "/dev/" turns /dev/sdb into /tmp/sdb.img, giving each disk an
    // image of its own.
    std::string image = "/tmp/" + devPath.substr(5) + ".img";
    MakeImage(image, 64 * kMiB);
    ASSERT_FALSE(LoopAttach(image, devPath).empty());
}

// Only sdb ends up with a number: its guid is mapped to 1, while the guid of sdc is missing from
// the second file. Tests without a matching mount line rely on this difference.
void LayUsbNumbers()
{
    WriteFile("/tmp/usbguidtab", "sdb=GUID-B\nsdc=GUID-X\n");
    WriteFile("/usr/orva/etc/usbno_guid.map", "1=GUID-B\n");
}

// A record stored under a key that is not its name's: listed by the
// enumeration, never found by its name.
void StoreUnderForeignKey(const char *szKey, const sharefixture::Share &share)
{
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE record = {};
    record.szName = const_cast<char *>(share.name.c_str());
    record.szPath = const_cast<char *>(share.path.c_str());
    record.fType = 1;
    record.browseable = 1;
    record.cbEncKey = 32;
    // The local record just borrows the strings of the share given; the packed value is made from
    // the allocated record.
    ORVASHARE *pShare = ORVAShareAlloc(&record);
    ASSERT_NE(pShare, nullptr);
    void *pValue = ORVAShareDBPack(pShare);
    ASSERT_NE(pValue, nullptr);
    uint32_t cbValue = 0;  // word 44 of the value: its length, big-endian
    // Copied out with memcpy, as the packed value is plain bytes and the length need not be
    // aligned for a direct read.
    memcpy(&cbValue, static_cast<const char *>(pValue) + 44, 4);
    // The key is stored with its terminating NUL, hence the added 1.
    EXPECT_EQ(OLIBCBdbSet(pDb->pDb, szKey, strlen(szKey) + 1, pValue, be32toh(cbValue)), 0);
    ORVAShareFree(pValue);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
}

}  // namespace

TEST(DiskUSBDevGetVolInfo, DiskWithoutPartitionTable)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    // One byte over 10 MiB, so the total shows rounding up: 11 and not 10. The data file does the
    // same for the used size, where 1 MiB and one byte count as 2.
    MountTmpfs("/volumeUSB2", 0, "size=10485761");
    WriteFile("/volumeUSB2/data", std::string(kMiB + 1, 'x'));
    // The mount point says 2 while the guid map says 1; the title and share name follow the mount
    // point. The type fuseblk is reported as ntfs.
    FakeProcMounts("/dev/sdb /volumeUSB2 fuseblk rw 0 0\n");
    ORVAEXTVOLINFO info;
    // Filled with a pattern so that a field left unset does not pass for an empty or zero one.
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
    // The map is asked with the disk's guid and "|" alone.
    sharefixture::LayShares({});
    sharefixture::LayShareMap({{"GUID-B", {"nobar", "/volumeUSB2/nobar"}},
                               {"GUID-B|", {"kept", "/volumeUSB2/kept"}},
                               {"GUID-B|1", {"part", "/volumeUSB2/part"}}});
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_STREQ(info.szShareName, "kept");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB2/kept");
}

TEST(DiskUSBDevGetVolInfo, ShareNamesByMountPoint)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    struct Case {
        const char *szMounts;
        const char *szShare;
        const char *szPath;
        const char *szTitle;
        // A corrupt flag in the mount options gives 1, even though that volume is not mounted
        // either.
        uint32_t state;
    } cases[] = {
        {"/dev/sdb1 /volumeUSB2/usbshare vfat rw 0 0\n", "usbshare2", "/volumeUSB2/usbshare", "USB Disk 2", 2},
        {"/dev/sdb1 /volumeUSB3/usbbackup vfat rw 0 0\n", "usbbackup", "/volumeUSB3/usbbackup", "USB Disk 3", 2},
        {"/dev/sdb1 /volumeUSB12/x vfat rw,corrupt 0 0\n", "usbshare1", "/volumeUSB12/x/usbshare", "USB Disk 12", 1},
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

TEST(DiskUSBDevGetVolInfo, ShareMapAndBackupDisk)
{
    LayUsbNumbers();
    // The marker on the disk makes the share usbbackup although the mount point does not contain
    // that name.
    MakeBackupDisk("/dev/sdb", 0x07, 16065, BackupMarkerSector());
    MountTmpfs("/volumeUSB1");
    FakeProcMounts("/dev/sdb1 /volumeUSB1 fuseblk rw 0 0\n");
    ORVAEXTVOLINFO info;
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_STREQ(info.szShareName, "usbbackup");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB1/usbbackup");
    EXPECT_EQ(info.state, 0u);

    // The record the map hands out is freed (the leak check at exit).
    sharefixture::LayShares({});
    // A record in the share map takes precedence over the backup marker: the same disk is now
    // called kept.
    sharefixture::LayShareMap({{"GUID-B|", {"kept", "/volumeUSB1/kept"}}});
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_STREQ(info.szShareName, "kept");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB1/kept");
}

TEST(DiskUSBDevGetVolInfo, NoMountLine)
{
    LayUsbNumbers();
    MakeDisk("/dev/sdb");
    MakeDisk("/dev/sdc");
    // The table has a line for neither tested disk, so the number can come from the guid map
    // alone. That gives sdb the title "USB Disk 1" and state 0, while sdc has no number and is
    // reported as crashed.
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

TEST(DiskUSBDevGetVolInfo, Failures)
{
    LayUsbNumbers();
    // No driver stands behind this node, so the disk cannot be read. The call still succeeds and
    // reports the problem through the state, with the title taken from the guid map.
    MakeBlockNode("/dev/sdb", kUnregisteredMajor, 0);
    FakeProcMounts("");
    ORVAEXTVOLINFO info;
    ASSERT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), 0);
    EXPECT_EQ(info.state, 2u);  // no size, no sector
    EXPECT_STREQ(info.szTitle, "USB Disk 1");

    BreakProcMounts();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskUSBDevGetVolInfo("sdb", &info), -1);
    EXPECT_TRUE(
        SyslogHas(mark, "ORVADiskUSBDevGetVolInfo(<digits>): Failed to open /proc/mounts. (errno = <digits>)<any>"));
    // Cleared first, so the code read below must come from the call with the null device.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskUSBDevGetVolInfo(nullptr, &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVADiskUSBDevGetVolInfo("sdb", nullptr), -1);
}

TEST(SataGetVolInfo, ShareByPathPrefix)
{
    MakeDisk("/dev/hdc");
    MountTmpfs("/volumeSATA1", 0, "size=10485761");
    WriteFile("/volumeSATA1/data", std::string(kMiB + 1, 'x'));
    FakeProcMounts("/dev/hdc1 /volumeSATA1 ext4 rw 0 0\n");
    // In key order: a record that cannot be looked up by its name, a share
    // of "/volumeSATA10", the one of this disk, a later one; an internal
    // share that only another mask would list.
    sharefixture::LayShares({{"another", "/volumeSATA10/satashare"},
                             {"esata", "/volumeSATA1/satashare"},
                             {"later", "/volumeSATA1/later"},
                             {"aaa", "/volume1/aaa"}});
    // The key sorts ahead of the others, so the failed lookup happens before the right share is
    // reached. It must be logged and skipped without ending the search.
    StoreUnderForeignKey("0BROKEN", {"broken", "/volumeSATA1/broken"});
    ORVAEXTVOLINFO info;
    memset(&info, 0xA5, sizeof(info));
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVASataGetVolInfo("hdc", &info), 0);
    // "/volumeSATA10/satashare" also begins with the characters "/volumeSATA1" and comes earlier
    // in key order, so the match has to stop at a whole path component. Of the two shares that
    // fit, the first one wins.
    EXPECT_STREQ(info.szShareName, "esata");
    EXPECT_STREQ(info.szSharePath, "/volumeSATA1/satashare");
    EXPECT_STREQ(info.szTitle, "External SATA Disk");
    EXPECT_STREQ(info.szMountPoint, "/volumeSATA1");
    EXPECT_STREQ(info.szFSType, "ext4");
    EXPECT_EQ(info.ullTotalMiB, 11u);
    EXPECT_EQ(info.ullUsedMiB, 2u);
    EXPECT_EQ(info.state, 0u);
    EXPECT_TRUE(SyslogHas(mark, "sata_get_vol_info:<digits> ORVAShareGet(broken) failed.(1400)"));
    // Only eSATA shares were asked for: none other was looked up.
    for (const std::string &line : SyslogTextsSince(mark)) {
        EXPECT_EQ(line.find("ORVAShareGet(aaa)"), std::string::npos) << line;
    }
}

TEST(SataGetVolInfo, NoLineCorruptAndFailures)
{
    MakeDisk("/dev/hdc");
    FakeProcMounts("/dev/sdb1 /volumeUSB1 vfat rw 0 0\n");
    ORVAEXTVOLINFO info;
    // The fault doubles as a counter: no hit means that the share database was not opened when the
    // disk has no mount line.
    const int dbOpens = FaultAdd(FK_OP_OPEN, ORVA_SHAREDB_PATH "*", 1, EIO, 0);
    ASSERT_EQ(ORVASataGetVolInfo("hdc", &info), 0);
    EXPECT_STREQ(info.szTitle, "External SATA Disk");
    EXPECT_STREQ(info.szMountPoint, "");
    EXPECT_STREQ(info.szShareName, "");
    EXPECT_EQ(info.state, 0u);
    EXPECT_EQ(FaultHits(dbOpens), 0u);  // no share was enumerated
    FaultClearAll();

    MountTmpfs("/volumeSATA1");
    // The line names the whole disk and not a partition, and it still matches. The corrupt flag
    // gives state 1 although the tmpfs is really mounted.
    FakeProcMounts("/dev/hdc /volumeSATA1 ext4 rw,corrupt 0 0\n");
    ASSERT_EQ(ORVASataGetVolInfo("hdc", &info), 0);
    EXPECT_EQ(info.state, 1u);
    EXPECT_STREQ(info.szSharePath, "/volumeSATA1");  // no share found

    // The share list cannot be allocated: fail each allocation in turn until
    // the list's is reached.
    bool fSeen = false;
    // The position of the list's allocation is not fixed here, so the failing one moves on by one
    // each round. Rounds that fail elsewhere are not judged; the limit of 200 ends the search, and
    // fSeen shows whether it succeeded.
    for (unsigned nth = 1; nth < 200 && !fSeen; nth++) {
        size_t mark = SyslogMark();
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        int r = ORVASataGetVolInfo("hdc", &info);
        // The fault is lifted before the log is searched, so that the test's own allocations
        // cannot run into it.
        FaultClearAll();
        if (SyslogHas(mark, "sata_get_vol_info:<digits> OLIBCSzListAlloc(BUFSIZ) failed")) {
            EXPECT_EQ(r, -1);
            fSeen = true;
        }
    }
    EXPECT_TRUE(fSeen);

    BreakProcMounts();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASataGetVolInfo("hdc", &info), -1);
    EXPECT_TRUE(SyslogHas(mark, "sata_get_vol_info:<digits> Failed to open /proc/mounts. (errno = <digits>)"));
    EXPECT_EQ(ORVASataGetVolInfo(nullptr, &info), -1);
}
