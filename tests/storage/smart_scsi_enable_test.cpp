// Switching on informational-exception reporting of a SAS disk, through a
// test-provided command interface that serves mode data with 8 bytes of
// block descriptors.
#include <string.h>

#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Runs ScsiSmartEnable against a fake command interface and inspects the mode data it would send
// to the disk. LayModeData fills the current and changeable pages and resets the shared globals,
// ModeInterface serves those pages and records the call order and the selected block, and the
// tests compare both with expected values. LayModeData must therefore run before each
// ScsiSmartEnable call.
std::vector<unsigned char> g_current;
std::vector<unsigned char> g_changeable;
std::vector<unsigned char> g_selected;
std::vector<int> g_calls;
int g_failing = -1;

// The number is recorded before the failure check, so a failing command still appears as the last
// entry of g_calls. Both sense commands copy 512 bytes, so the caller's buffer must be at least
// that long.
int ModeInterface(int fd, int command, unsigned char *pData)
{
    (void)fd;
    g_calls.push_back(command);
    if (command == g_failing) {
        return -1;
    }
    if (command == SMART_CMD_MODE_SENSE_CURRENT) {
        memcpy(pData, g_current.data(), g_current.size());
    } else if (command == SMART_CMD_MODE_SENSE_CHANGEABLE) {
        memcpy(pData, g_changeable.data(), g_changeable.size());
    } else if (command == SMART_CMD_MODE_SELECT) {
        g_selected.assign(pData, pData + 512);
    }
    return 0;
}

void LayModeData(unsigned char changeable2, unsigned char changeable3)
{
    g_current.assign(512, 0);
    // Byte 3 gives 8 bytes of block descriptors, so the page begins at 4 + 8 = 12.
    const unsigned char header[] = {0x1F, 0x00, 0x90, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char page[] = {0x1C, 0x0A, 0x08, 0x04, 0x00, 0x00, 0x0B, 0xB8, 0x00, 0x01, 0x02, 0x05};
    memcpy(g_current.data(), header, sizeof(header));
    memcpy(g_current.data() + 12, page, sizeof(page));
    g_current[40] = 0x77;   // within the 64 bytes copied
    g_current[100] = 0x99;  // beyond them
    g_changeable.assign(512, 0);
    // The changeable data needs the same descriptor length, or its page would not be found at
    // offset 12.
    g_changeable[3] = 8;
    const unsigned char changeable[] = {0x1C, 0x0A, changeable2, changeable3, 0xFF, 0xFF, 0xFF, 0x00,
                                        0x00, 0x00, 0x00, 0xFF};
    memcpy(g_changeable.data() + 12, changeable, sizeof(changeable));
    g_selected.clear();
    g_calls.clear();
    g_failing = -1;
}

}  // namespace

TEST(SmartScsiEnable, InformationalExceptionsPage)
{
    struct Case {
        unsigned char changeable2;
        unsigned char changeable3;
        unsigned char page2;
        unsigned char page3;
    } const cases[] = {
        {0x1C, 0x0F, 0x10, 0x06},  // 0x10 masked by the changeable byte; method 6
        {0x88, 0x0F, 0x00, 0x06},
        {0x00, 0x00, 0x08, 0x04},  // nothing changeable: the current bytes
    };
    for (const Case &c : cases) {
        LayModeData(c.changeable2, c.changeable3);
        // A descriptor of -1 will do because ModeInterface ignores it.
        ASSERT_EQ(ScsiSmartEnable("/dev/sdb", -1, ModeInterface), 0);
        EXPECT_EQ(g_calls, (std::vector<int>{19, 20, 18}));
        std::vector<unsigned char> expected(512, 0);
        // Byte 2 goes from 0x90 to 0x80: bit 0x10 is cleared before the data is sent back.
        const unsigned char header[] = {0x1F, 0x00, 0x80, 8, 1, 2, 3, 4, 5, 6, 7, 8};
        // Timer bytes 4-6 cleared; byte 7 and 8-10 unchangeable, so current; count 1.
        const unsigned char page[] = {0x1C, 0x0A, c.page2, c.page3, 0, 0, 0, 0xB8, 0x00, 0x01, 0x02, 0x01};
        memcpy(expected.data(), header, sizeof(header));
        // In the first case byte 2 is 0x10 & 0x1C = 0x10; in the second 0x10 & 0x88 = 0. In the
        // third the mask is 0 and the current 0x08 stays.
        memcpy(expected.data() + 12, page, sizeof(page));
        // Byte 100 stays 0 here although the current data holds 0x99 there, as it lies past the
        // copied 64 bytes.
        expected[40] = 0x77;
        EXPECT_EQ(g_selected, expected) << int(c.changeable2);
    }
}

TEST(SmartScsiEnable, EachFailingCommand)
{
    struct Case {
        int failing;
        const char *szLog;
    } const cases[] = {
        {19, "smart_scsi_enable:<digits> sas_command_interface SCSI_MOD_SENSE_CURRENT failed."},
        {20, "smart_scsi_enable:<digits> sas_command_interface SCSI_MOD_SENSE_CHANGABLE failed."},
        {18, "smart_scsi_enable:<digits> sas_command_interface SCSI_MODE_SELECT failed."},
    };
    for (const Case &c : cases) {
        LayModeData(0x1C, 0x0F);
        // Must follow LayModeData, which sets g_failing back to -1.
        g_failing = c.failing;
        size_t mark = SyslogMark();
        EXPECT_EQ(ScsiSmartEnable("/dev/sdb", -1, ModeInterface), -1);
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
        // The failing command is the last one called, so a failed sense never leads to a mode
        // select.
        EXPECT_EQ(g_calls.back(), c.failing);
    }
}
