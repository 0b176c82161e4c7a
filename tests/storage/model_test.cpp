/*
 * Checks the answers that depend on the model: whether the unit is a junior, the path of its
 * system partition and the index of its partition layout. The junior test takes its input from two
 * files, which are rewritten for each case, while the others pass plain arguments. Most cases sit
 * in tables, and a failure prints the inputs of its row.
 */
#include <unistd.h>

#include "orva/storage.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

TEST(ModelJunior, ByUniqueAndHardwareVersion)
{
    // A unique name that begins with "sdkdebug" or ends in "_junior" is enough by itself.
    // Otherwise the first line of the hardware version must end in "-j" once its last character is
    // dropped: "rev2-j" without a line feed shrinks to "rev2-" and fails.
    struct Case {
        const char *szConf;    // "/etc.defaults/orvainfo.conf", null: missing
        const char *szHw;      // "/proc/sys/kernel/orva_hw_version", null: missing
        int junior;
    } const cases[] = {
        {nullptr, "rev2-j\n", 0},
        {"other=\"x\"\n", "rev2-j\n", 0},
        {"unique=\"sdkdebug\"\n", nullptr, 1},
        {"unique=\"sdkdebug_board\"\n", "rev2\n", 1},
        {"unique=\"orva_powerpc_x10_junior\"\n", nullptr, 1},
        {"unique=\"_junior\"\n", nullptr, 1},
        {"unique=\"abcde\"\n", "rev2-j\n", 0},  // 5 characters never make a junior
        {"unique=\"sdkde\"\n", nullptr, 0},
        {"unique=\"orva_x10\"\n", "rev2-j\n", 1},
        {"unique=\"orva_x10\"\n", "-j\n", 1},
        {"unique=\"orva_x10\"\n", "rev2-j", 0},  // the last character is dropped as the line feed
        {"unique=\"orva_x10\"\n", "rev2-J\n", 0},
        {"unique=\"orva_x10\"\n", "j\n", 0},
        {"unique=\"orva_x10\"\n", "rev2-j\nsecond\n", 1},
        {"unique=\"orva_x10\"\n", "", 0},
        {"unique=\"orva_x10\"\n", nullptr, 0},
        {"unique=\"orva_x10_junior_not\"\n", "rev2\n", 0},
    };
    for (const Case &c : cases) {
        // The file from the previous case is removed first, so a null szConf really means a
        // missing file.
        unlink("/etc.defaults/orvainfo.conf");
        if (c.szConf != nullptr) {
            WriteFile("/etc.defaults/orvainfo.conf", c.szConf);
        }
        KernelFile("orva_hw_version", c.szHw != nullptr ? c.szHw : "");
        if (c.szHw == nullptr) {
            unlink("/proc/sys/kernel/orva_hw_version");
        }
        EXPECT_EQ(ORVAIsJuniorModel(), c.junior)
            << (c.szConf ? c.szConf : "(no conf)") << " / " << (c.szHw ? c.szHw : "(no hw version)");
    }
}

TEST(ModelFlashSkipCheck, EveryModelAnswersZero)
{
    EXPECT_EQ(ORVAModelFlashSkipCheck(), 0);
}

TEST(ModelSysDevicePath, FirstDiskSystemPartition)
{
    char szPath[32];
    // Filling the buffer with "x" shows that the call writes its own terminating zero.
    memset(szPath, 'x', sizeof(szPath));
    ASSERT_EQ(ORVADiskSysDevicePathGet(szPath, sizeof(szPath)), 0);
    EXPECT_STREQ(szPath, "/dev/hda1");
    // Six bytes hold five characters and the zero, so the path is cut to "/dev/" and the call
    // still succeeds.
    ASSERT_EQ(ORVADiskSysDevicePathGet(szPath, 6), 0);
    EXPECT_STREQ(szPath, "/dev/");

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskSysDevicePathGet(nullptr, 32), -1);
    EXPECT_EQ(ORVADiskSysDevicePathGet(szPath, 0), -1);
    EXPECT_EQ(SyslogTextsSince(mark).size(), 2u);
    EXPECT_TRUE(SyslogHas(mark,
                          "model_disk_sys_device_path_get:<digits> out put szDevPath can not be NULL and path length "
                          "can't be zero"));
}

TEST(ModelPartitionLayoutIndex, EveryRow)
{
    // Indexes 0 to 5 are the layouts without RAID and 6 to 9 those with it. Version 0 gives the
    // same index as version 7, the last of each group. Versions 3 and 5 have no RAID layout, and
    // unknown versions or flags give -1.
    struct Case {
        int version;
        int raid;
        int index;
    } const cases[] = {
        {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {5, 0, 3}, {6, 0, 4}, {7, 0, 5}, {0, 0, 5},
        {1, 1, 6}, {2, 1, 7}, {6, 1, 8}, {7, 1, 9}, {0, 1, 9},
        {4, 0, -1}, {3, 1, -1}, {5, 1, -1}, {8, 0, -1}, {-1, 0, -1}, {7, 2, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAPartitionLayoutIndexGet(c.version, c.raid), c.index) << c.version << "/" << c.raid;
    }
}
