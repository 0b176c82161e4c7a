// Prepared USB-backup disks: loop-backed disk images with a DOS partition
// table and the marker sector.
#include <string.h>
#include <unistd.h>

#include <string>

#include "orva/backup.h"
#include "orva/base.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/usb_harness.h"

using namespace orvatest;

// A disk passes with start 16065 and type 0x07, 0x0B or 0x83; any other start or type in the table
// returns -1 before an id is stored. Type 0x0B gives id 1 at 16065 but leaves 99 at 2048.
TEST(UsbBkpIsDevBkpDisk, PartitionChecksAndIds)
{
    struct Case {
        unsigned char type;
        uint32_t start;
        int result;
        int fsId;  // 99: left as it was
    } cases[] = {
        {0x07, 16065, 0, 4},
        {0x0B, 16065, 0, 1},
        {0x83, 16065, 0, 0},  // no superblock, no defaultfs: reiserfs
        {0x07, 63, -1, 99},
        {0x0B, 2048, -1, 99},
        {0x06, 16065, -1, 99},
    };
    int n = 0;
    for (const Case &c : cases) {
        // n runs from 0 to 5, giving sdb to sdg, so no row sees another row's disk. sdb, with type
        // 0x07, is used again after the loop.
        std::string dev = "/dev/sd" + std::string(1, static_cast<char>('b' + n++));
        MakeBackupDisk(dev, c.type, c.start, BackupMarkerSector());
        unsigned char sector[512];
        memset(sector, 0, sizeof(sector));
        int fsId = 99;
        EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk(dev.c_str(), sector, &fsId), c.result) << dev;
        EXPECT_EQ(fsId, c.fsId) << dev;
        // On success the caller's buffer holds the marker sector, not the partition table.
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(sector), 512), BackupMarkerSector());
        }
    }
    // The short name works as well.
    int fsId = 99;
    unsigned char sector[512];
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("sdb", sector, &fsId), 0);
    EXPECT_EQ(fsId, 4);
}

// The id follows from the partition type and is stored first, so a disk refused for its marker
// still reports 1 for 0x0B or 4 for 0x07. The id counts only together with a return of 0.
TEST(UsbBkpIsDevBkpDisk, IdWrittenBeforeTheMarkerCheck)
{
    MakeBackupDisk("/dev/sdb", 0x0B, 16065, BackupMarkerSector(false));  // no NUL after the text
    MakeBackupDisk("/dev/sdc", 0x07, 16065, "");                         // no marker at all
    unsigned char sector[512];
    int fsId = 99;
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("/dev/sdb", sector, &fsId), -1);
    EXPECT_EQ(fsId, 1);
    fsId = 99;
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("/dev/sdc", sector, &fsId), -1);
    EXPECT_EQ(fsId, 4);
    EXPECT_EQ(ORVAUSBBkpCheckMarker("/dev/sdb", sector), -1);
    EXPECT_EQ(ORVAUSBBkpCheckMarker("/dev/sdb", nullptr), -1);
}

TEST(UsbBkpIsDevBkpDisk, LinuxPartitionProbe)
{
    MakeBackupDisk("/dev/sdb", 0x83, 16065, BackupMarkerSector());
    unsigned char sector[512];
    int fsId = 99;

    // The first partition holds ext4.
    MakeExtImage("/tmp/sdb1.img", 8 << 20, true);
    ASSERT_FALSE(LoopAttach("/tmp/sdb1.img", "/dev/sdb1").empty());
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("/dev/sdb", sector, &fsId), 0);
    EXPECT_EQ(fsId, 3);
    // The node has to go before the table runs: its ext4 superblock would keep giving 3 whatever
    // defaultfs says.
    ASSERT_EQ(unlink("/dev/sdb1"), 0);

    // Without a superblock the appliance's default file system decides.
    struct Case {
        // The nullptr row must come first, since later rows write the file and nothing removes it
        // in between.
        const char *szConf;  // nullptr: no file
        int fsId;
    } cases[] = {
        {nullptr, 0},
        {"defaultfs=\"\"\n", 0},
        {"defaultfs=\"ext3\"\n", 2},
        {"defaultfs=\"ext4\"\n", 3},
        {"defaultfs=\"vfat\"\n", -1},
        {"defaultfs=\"ntfs\"\n", -1},
        {"defaultfs=\"none\"\n", -1},
    };
    for (const Case &c : cases) {
        if (c.szConf != nullptr) {
            WriteFile("/etc.defaults/orvainfo.conf", c.szConf);
        }
        fsId = 99;
        // A default such as vfat still returns 0, with id -1, so a caller has to look at both.
        EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("/dev/sdb", sector, &fsId), 0);
        EXPECT_EQ(fsId, c.fsId) << (c.szConf ? c.szConf : "(no file)");
    }
}

TEST(UsbBkpIsDevBkpDisk, Failures)
{
    unsigned char sector[512];
    // Never reset below: that it is still 99 at the end shows that none of these failures stored
    // an id.
    int fsId = 99;
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk(nullptr, sector, &fsId), -1);
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("sdb", nullptr, &fsId), -1);
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("sdb", sector, nullptr), -1);

    MakeBlockNode("/dev/sdz", kUnregisteredMajor, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("/dev/sdz", sector, &fsId), -1);
    EXPECT_TRUE(SyslogHas(mark, "usbbkp_is_dev_bkp_disk:<digits> ORVAReadOneSectorFromDev failed. "
                                "szDevPath=[/dev/sdz], orvaerr=[0x0900]"));

    std::string noSignature = MbrSector(0x07, 16065);
    // A DOS partition table ends with 0x55 and 0xAA at offsets 510 and 511; clearing the last byte
    // is enough for a refusal, though type and start would pass.
    noSignature[511] = 0;
    MakeImage("/tmp/sdb.img", 16 << 20);
    WriteAt("/tmp/sdb.img", 0, noSignature);
    ASSERT_FALSE(LoopAttach("/tmp/sdb.img", "/dev/sdb").empty());
    mark = SyslogMark();
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("/dev/sdb", sector, &fsId), -1);
    EXPECT_TRUE(SyslogHas(mark, "usbbkp_is_dev_bkp_disk:<digits> No DOS signature."));

    MakeBackupDisk("/dev/sdc", 0x05, 16065, BackupMarkerSector());
    mark = SyslogMark();
    EXPECT_EQ(ORVAUSBBkpIsDevBkpDisk("/dev/sdc", sector, &fsId), -1);
    EXPECT_TRUE(SyslogHas(mark, "usbbkp_is_dev_bkp_disk:<digits> partition type is neither NTFS, FAT nor Linux."));
    EXPECT_EQ(fsId, 99);
}

TEST(UsbBkpIGetLE32, LittleEndian)
{
    const unsigned char bytes[] = {0xC1, 0x3E, 0x00, 0x80};
    // The last byte is the highest: 0x80 << 24, 0x3E << 8 and 0xC1 make 0x80003EC1, and the set
    // top bit must come back unsigned.
    EXPECT_EQ(USBBkpIGetLE32(bytes), 0x80003EC1u);
}
