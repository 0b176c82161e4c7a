// Serial numbers from the kernel, and fan-mode types.
#include "orva/storage.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

// Checks that serial numbers are read from kernel files as one line, cut to the caller's buffer,
// and that fan modes map to types. Both serial getters log bad arguments under the same name,
// external_serial_read, so one null case and one size case cover the two.
TEST(SerialNumber, ReadsAtMostSizeLessOne)
{
    KernelFile("orva_serial", "ABC123\n");
    KernelFile("orva_custom_serial", "custom-7\nrest\n");
    struct Case {
        int cbSize;
        const char *szSerial;
    } const cases[] = {{4, "ABC"}, {1, ""}, {7, "ABC123"}, {32, "ABC123"}};
    for (const Case &c : cases) {
        char szSerial[32];
        // The fill leaves no zero byte, so text without a terminator would fail the comparison.
        // With cbSize 4, three characters and the terminator fit: "ABC".
        memset(szSerial, 'x', sizeof(szSerial));
        EXPECT_EQ(ORVASerialNumberGet(szSerial, c.cbSize), 0) << c.cbSize;
        EXPECT_STREQ(szSerial, c.szSerial) << c.cbSize;
    }
    char szSerial[32];
    EXPECT_EQ(ORVACustomSerialNumberGet(szSerial, sizeof(szSerial)), 0);
    EXPECT_STREQ(szSerial, "custom-7");
}

TEST(SerialNumber, Failures)
{
    KernelFile("orva_hw_version", "1\n");  // the kernel publishes no serial numbers
    char szSerial[16];
    EXPECT_EQ(ORVASerialNumberGet(szSerial, sizeof(szSerial)), -1);
    EXPECT_EQ(ORVACustomSerialNumberGet(szSerial, sizeof(szSerial)), -1);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASerialNumberGet(nullptr, 16), -1);
    EXPECT_TRUE(SyslogHas(mark, "external_serial_read (<digits>) szSerial can't be null"));
    EXPECT_EQ(ORVACustomSerialNumberGet(szSerial, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "external_serial_read (<digits>) cbSize(0) must be large than 0"));
}

TEST(FanModeType, ByMode)
{
    // Modes 0 to 2 give type 1, 3 and 4 give 2, and 5 gives 3; 6 and -1, just outside the range,
    // give 0.
    struct Case {
        int mode;
        int type;
    } const cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 0}, {-1, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAFanModeTypeGet(c.mode), c.type) << c.mode;
    }
}
