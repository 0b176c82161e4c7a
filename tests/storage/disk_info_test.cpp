// Disk positions from device names, and the disk information record.
#include <string>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// A device name is parsed into a position, and ORVADiskInfoGet joins that position with the disk's
// size, model and temperature in a record that ORVADiskInfoFree releases. Its result has three
// outcomes: 1 with a record, 0 when no disk answers, and -1 on failure, the last two leaving the
// pointer null. The tests write the defaults file first, then use tables of names or loop devices.
constexpr uint64_t kMiB = 1024 * 1024;

void WriteDefaults()
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
}

}  // namespace

TEST(DiskPathParse, Positions)
{
    WriteDefaults();
    // An "hd" name counts by its third letter, so hda is 1 and hdd is 4. 's' is the 19th letter,
    // so sdb and sdq share index 19. The digits are read as one number, hdd10 giving partition 10,
    // and no digits give 0.
    struct Case {
        const char *szPath;
        ORVADISKPOS pos;  // disk index, disk type, unit index, partition
    } const cases[] = {
        {"/dev/hda3", {1, 1, 0, 3}},
        {"hdb", {2, 1, 0, 0}},
        {"/dev/hdd10", {4, 1, 0, 10}},
        {"/dev/sdb2", {19, 4, 0, 2}},  // "sd" names count from their 's'
        {"sdq", {19, 4, 0, 0}},
    };
    for (const Case &c : cases) {
        // Preset to values no row expects, so a field the parser leaves unset fails the
        // comparison, even where 0 is wanted.
        ORVADISKPOS pos = {-7, 7, -7, -7};
        ASSERT_EQ(ORVADiskPathParse(c.szPath, &pos), 0) << c.szPath;
        EXPECT_EQ(pos.diskIndex, c.pos.diskIndex) << c.szPath;
        EXPECT_EQ(pos.diskType, c.pos.diskType) << c.szPath;
        EXPECT_EQ(pos.unitIndex, c.pos.unitIndex) << c.szPath;
        EXPECT_EQ(pos.partitionNum, c.pos.partitionNum) << c.szPath;
    }
}

TEST(DiskPathParse, BootDeviceAndUnknownDevices)
{
    WriteDefaults();
    ORVADISKPOS pos;
    size_t mark = SyslogMark();
    // The boot device is logged as unknown and still parsed successfully, with type 1; an
    // unrecognised name such as md0 is refused.
    ASSERT_EQ(ORVADiskPathParse("/dev/orvaboot1", &pos), 0);
    EXPECT_TRUE(SyslogHas(mark, "disk_path_parse:<digits> Unknown diskType"));
    EXPECT_EQ(pos.diskType, 1u);
    EXPECT_EQ(pos.partitionNum, 1);

    mark = SyslogMark();
    EXPECT_EQ(ORVADiskPathParse("/dev/md0", &pos), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_path_parse:<digits> bad paramters: unknown device, disk path: /dev/md0"));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskPathParse(nullptr, &pos), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskPathParse("/dev/hda", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(DiskInfoGet, RecordOfTheDisk)
{
    WriteDefaults();
    MakeImage("/tmp/hda.img", 3 * kMiB);
    ASSERT_FALSE(LoopAttach("/tmp/hda.img", "/dev/hda").empty());
    SetIdentifyBlock("/dev/hda", IdentifyBlockWithModel("ST3000DM001-1CH166  "));

    ORVADISKINFO *pInfo = nullptr;
    size_t mark = SyslogMark();
    // Only /dev/hda was made: the partition number survives in pos, while path, size and model are
    // those of the whole disk.
    ASSERT_EQ(ORVADiskInfoGet("/dev/hda3", &pInfo), 1);
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(pInfo->pos.diskIndex, 1);
    EXPECT_EQ(pInfo->pos.diskType, 1u);
    EXPECT_EQ(pInfo->pos.partitionNum, 3);
    EXPECT_STREQ(pInfo->szDevPath, "/dev/hda");
    EXPECT_STREQ(pInfo->szModel, "ST3000DM001-1CH166");
    EXPECT_EQ(pInfo->ullSize, 3 * kMiB);
    // An unreadable temperature is logged and stored as -1 without failing the record.
    EXPECT_EQ(pInfo->temperature, -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_temperature_get:<digits> read value /dev/hda fail"));
    ORVADiskInfoFree(pInfo);
    ORVADiskInfoFree(nullptr);
}

TEST(DiskInfoGet, BareNameAndModelUnknown)
{
    WriteDefaults();
    MakeImage("/tmp/sdb.img", 2 * kMiB);
    ASSERT_FALSE(LoopAttach("/tmp/sdb.img", "/dev/sdb").empty());
    // With no sysfs entry to read, the model stays empty, yet the call still returns 1.
    MountTmpfs("/sys/block");
    ORVADISKINFO *pInfo = nullptr;
    ASSERT_EQ(ORVADiskInfoGet("sdb1", &pInfo), 1);
    EXPECT_STREQ(pInfo->szDevPath, "/dev/sdb");
    EXPECT_STREQ(pInfo->szModel, "");
    EXPECT_EQ(pInfo->pos.diskType, 4u);
    EXPECT_EQ(pInfo->ullSize, 2 * kMiB);
    ORVADiskInfoFree(pInfo);
}

TEST(DiskInfoGet, NoDiskAndFailures)
{
    WriteDefaults();
    MakeBlockNode("/dev/sdz", kUnregisteredMajor, 0);
    // A regular file under a device name opens but fails the ioctl, giving the second row of the
    // table below.
    WriteFile("/dev/sdx", "a file");
    ORVADISKINFO *pInfo = nullptr;
    size_t mark = SyslogMark();
    // An absent disk is a quiet answer: 0, no record and no log line.
    EXPECT_EQ(ORVADiskInfoGet("/dev/sdz1", &pInfo), 0);
    EXPECT_EQ(pInfo, nullptr);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());

    struct Case {
        const char *szPath;
        const char *szLog;
    } const cases[] = {
        {"/dev/sdy", "disk_info_get:<digits> Failed to open /dev/sdy, errno=No such file or directory"},
        {"/dev/sdx", "disk_info_get:<digits> Failed to ioctl /dev/sdx, errno=<any>"},
        {"/dev/md0", "disk_info_get:<digits> Failed to parse disk path /dev/md0"},
        {nullptr, "disk_info_get:<digits> bad paramters"},
    };
    for (const Case &c : cases) {
        mark = SyslogMark();
        EXPECT_EQ(ORVADiskInfoGet(c.szPath, &pInfo), -1) << c.szLog;
        // pInfo has been null since the first call, so no round leaves a record to free.
        EXPECT_EQ(pInfo, nullptr);
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
    }
    EXPECT_EQ(ORVADiskInfoGet("/dev/hda", nullptr), -1);
}
