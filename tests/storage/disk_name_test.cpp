// Disk and partition names: pure text functions.
#include <string>

#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

// Names are split into disk and partition, and built from the two, by functions tested here on
// text alone, with no device created. Sizes passed to them include the terminator, and a result
// that would not fit is refused with -1 instead of being shortened. The tests run tables of good
// and bad names first, then probe null pointers and the exact size limits. Rejections are
// recognised by the error code or by log lines written after a mark.
TEST(DiskPartitionNumGet, Names)
{
    // The disk part ends at the first digit from 1 to 9: "hda10" splits into "hda" and 10, while
    // "md0" stays whole. A result of 0 means a name without a partition, -1 no usable answer. With
    // cbDisk 4 only three characters fit, so "sda" passes and "sdab" does not.
    struct Case {
        const char *szName;
        int cbDisk;
        int expected;
        const char *szDisk;  // nullptr: not checked
    } const cases[] = {
        {"sda3", 32, 3, "sda"},
        {"sdb", 32, 0, "sdb"},
        {"hda10", 32, 10, "hda"},
        {"/dev/sdc5", 32, 5, "/dev/sdc"},
        {"md0", 32, 0, "md0"},            // a digit 0 is part of the disk name
        {"sdb20", 32, 20, "sdb"},
        {"", 32, -1, nullptr},
        {"3", 32, -1, nullptr},           // no disk name
        {"sdab2", 4, -1, nullptr},        // the disk name does not fit: no number read
        {"sdab", 4, -1, nullptr},         // a cut name is no whole disk name
        {"sda", 4, 0, "sda"},             // exactly fits
        {"sdab\t3", 4, -1, nullptr},      // cut before a blank the number scan skips
    };
    for (const Case &c : cases) {
        // Refilled in each round so that no row is judged by an earlier result. The array is
        // larger than any cbDisk in the table, so the limit under test is the size passed in.
        char szDisk[64] = "unchanged";
        EXPECT_EQ(ORVADiskPartitionNumGet(c.szName, szDisk, c.cbDisk), c.expected) << c.szName;
        if (c.szDisk != nullptr) {
            EXPECT_STREQ(szDisk, c.szDisk) << c.szName;
        }
    }
}

TEST(DiskPartitionNumGet, BadArguments)
{
    char szDisk[16];
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskPartitionNumGet(nullptr, szDisk, sizeof(szDisk)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskPartitionNumGet("sda1", nullptr, 16), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    // One byte holds the terminator and no name, so this size is rejected as a bad argument.
    EXPECT_EQ(ORVADiskPartitionNumGet("sda1", szDisk, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(DiskPartitionNumRemove, CutsAtTheFirstDigit)
{
    // The number is discarded, not returned, and a name without digits is copied whole and counts
    // as success.
    struct Case {
        const char *szPart;
        const char *szDisk;
    } const cases[] = {
        {"/dev/hda3", "/dev/hda"},
        {"/dev/sdb2", "/dev/sdb"},
        {"/dev/md2", "/dev/md"},
        {"/dev/sda10", "/dev/sda"},
        {"sdc", "sdc"},
    };
    for (const Case &c : cases) {
        char szDisk[32] = "";
        EXPECT_EQ(ORVADiskPartitionNumRemove(c.szPart, szDisk, sizeof(szDisk)), 0) << c.szPart;
        EXPECT_STREQ(szDisk, c.szDisk) << c.szPart;
    }
}

TEST(DiskPartitionNumRemove, BufferMustHoldThePath)
{
    char szDisk[16];
    size_t mark = SyslogMark();
    // The limit is set by the input, not the result: "/dev/hda" would fit in 9 bytes, but
    // "/dev/hda3" with its terminator needs 10.
    EXPECT_EQ(ORVADiskPartitionNumRemove("/dev/hda3", szDisk, 9), -1);  // strlen is 9
    EXPECT_TRUE(SyslogHas(mark, "disk_partition_num_remove:<digits> buffer size of szDiskPath should be longer "
                                "than string length of szPartPath"));
    EXPECT_EQ(ORVADiskPartitionNumRemove("/dev/hda3", szDisk, 10), 0);
    EXPECT_STREQ(szDisk, "/dev/hda");

    mark = SyslogMark();
    EXPECT_EQ(ORVADiskPartitionNumRemove(nullptr, szDisk, 16), -1);
    EXPECT_EQ(ORVADiskPartitionNumRemove("/dev/hda3", nullptr, 16), -1);
    EXPECT_EQ(ORVADiskPartitionNumRemove("/dev/hda3", szDisk, 0), -1);
    // One line per call; the search that follows would accept a single one.
    EXPECT_EQ(SyslogTextsSince(mark).size(), 3u);
    EXPECT_TRUE(SyslogHas(mark, "disk_partition_num_remove:<digits> Bad parameters"));
}

TEST(DiskDevicePartition, NameAndPath)
{
    // Either form of the disk is accepted: the name function drops "/dev/" and the path function
    // adds it where it is missing, so "sda" and 3 give "sda3" and "/dev/sda3".
    struct Case {
        const char *szDisk;
        int part;
        const char *szName;
        const char *szPath;
    } const cases[] = {
        {"/dev/sda", 2, "sda2", "/dev/sda2"},
        {"sda", 3, "sda3", "/dev/sda3"},
        {"/dev/hdb", 12, "hdb12", "/dev/hdb12"},
    };
    for (const Case &c : cases) {
        char szName[32] = "", szPath[32] = "";
        EXPECT_EQ(ORVADiskDevicePartitionNameGet(c.szDisk, c.part, szName, sizeof(szName)), 0) << c.szDisk;
        EXPECT_STREQ(szName, c.szName);
        EXPECT_EQ(ORVADiskDevicePartitionPathGet(c.szDisk, c.part, szPath, sizeof(szPath)), 0) << c.szDisk;
        EXPECT_STREQ(szPath, c.szPath);
    }
}

TEST(DiskDevicePartition, Refusals)
{
    char szPath[32];
    size_t mark = SyslogMark();
    // Partition numbers start at 1; 0, which means "no partition" when a name is split, cannot be
    // built into one.
    EXPECT_EQ(ORVADiskDevicePartitionPathGet("/dev/sda", 0, szPath, sizeof(szPath)), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_device_partition_path_get:<digits> fail to get device partition name"));

    mark = SyslogMark();
    // The path is built on the name, so the name function logs its reason first and the path
    // function adds its own line; both are checked.
    EXPECT_EQ(ORVADiskDevicePartitionPathGet("/dev/orvaboot", 1, szPath, sizeof(szPath)), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_device_partition_name_get:<digits> we don't generate orvaboot partition "
                                "name here"));
    EXPECT_TRUE(SyslogHas(mark, "disk_device_partition_path_get:<digits> fail to get device partition name"));

    mark = SyslogMark();
    EXPECT_EQ(ORVADiskDevicePartitionPathGet("/dev/sda", 1, nullptr, 32), -1);
    EXPECT_EQ(ORVADiskDevicePartitionPathGet("/dev/sda", 1, szPath, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_device_partition_path_get:<digits> out put szPartitionPath can not be NULL "
                                "and path length can't be zero"));

    // A result that does not fit is refused, never cut into another name.
    EXPECT_EQ(ORVADiskDevicePartitionPathGet("/dev/sda", 10, szPath, 10), -1);
    // "/dev/sda1" is nine characters and a terminator, exactly 10. Partition 10 in the call above
    // needs 11.
    EXPECT_EQ(ORVADiskDevicePartitionPathGet("/dev/sda", 1, szPath, 10), 0);
    EXPECT_STREQ(szPath, "/dev/sda1");
    // "sda1" needs five bytes, so the name function refuses by the same rule.
    char szName[4];
    EXPECT_EQ(ORVADiskDevicePartitionNameGet("sda", 1, szName, sizeof(szName)), -1);
}

TEST(DiskFirstDataDevicePathGet, Path)
{
    char szPath[16];
    // The answer comes without any such device having been created.
    EXPECT_EQ(ORVADiskFirstDataDevicePathGet(szPath, sizeof(szPath)), 0);
    EXPECT_STREQ(szPath, "/dev/hda3");
    EXPECT_EQ(ORVADiskFirstDataDevicePathGet(szPath, 9), -1);  // no room for the terminator

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskFirstDataDevicePathGet(nullptr, 16), -1);
    EXPECT_EQ(ORVADiskFirstDataDevicePathGet(szPath, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_first_data_device_path_get:<digits> out put szDevPath can not be NULL and "
                                "path length can't be zero"));
}
