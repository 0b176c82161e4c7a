/*
 * Checks the calls that talk to /dev/orvabios: opening it, asking it a numbered request, and
 * deciding whether automatic power-on is supported. The harness supplies the device and its
 * answers, and records the requests made. Auto power-on counts as supported only when the
 * configuration file says yes and the board gives a positive answer to request 3.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "orva/storage.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

TEST(PowerBios, OpenReadWrite)
{
    EXPECT_EQ(ORVABiosOpen(), -1);  // no device
    BiosDevice();
    int fd = ORVABiosOpen();
    ASSERT_GE(fd, 0);
    // The access mode is a field of the flags, so it is masked out before comparing.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    close(fd);
}

TEST(PowerBios, AutoPowerOnAnswer)
{
    EXPECT_EQ(ORVABiosAutoPowerOnGet(3), 0);  // no device
    BiosDevice();
    BiosAnswer(3, 7);
    // The request fails although a value of 1 is set, so the value must not reach the caller.
    BiosAnswer(9, 1, EIO);
    EXPECT_EQ(ORVABiosAutoPowerOnGet(3), 7);
    EXPECT_EQ(BiosLastRequest(), 3u);
    // No answer was set for request 4.
    EXPECT_EQ(ORVABiosAutoPowerOnGet(4), 0);
    EXPECT_EQ(ORVABiosAutoPowerOnGet(9), 0);  // a failed request answers 0
    unsigned calls = BiosCalls();
    EXPECT_EQ(ORVABiosAutoPowerOnGet(-1), 0);
    EXPECT_EQ(BiosCalls(), calls);  // -1 asks nothing
}

TEST(PowerAutoOn, NeedsTheSettingAndTheBoard)
{
    struct Case {
        const char *szConf;
        bool device;
        uint32_t answer;
        int supported;
    } const cases[] = {
        {"support_auto_poweron=\"yes\"\n", true, 1, 1},
        {"support_auto_poweron=\"yes\"\n", true, 5, 1},
        {"support_auto_poweron=\"yes\"\n", true, 0, 0},
        {"support_auto_poweron=\"yes\"\n", true, 0x80000000u, 0},  // not above 0 as a signed answer
        {"support_auto_poweron=\"yes\"\n", false, 1, 0},
        {"support_auto_poweron=\"no\"\n", true, 1, 0},
        {"support_auto_poweron=\"YES\"\n", true, 1, 0},
        {"unique=\"x\"\n", true, 1, 0},
        {nullptr, true, 1, 0},
    };
    for (const Case &c : cases) {
        // Both files are removed before each case, so the cases without a configuration or device
        // find nothing left from the one before.
        unlink("/etc.defaults/orvainfo.conf");
        if (c.szConf != nullptr) {
            WriteFile("/etc.defaults/orvainfo.conf", c.szConf);
        }
        unlink("/dev/orvabios");
        if (c.device) {
            BiosDevice();
            BiosAnswer(3, c.answer);
        }
        EXPECT_EQ(ORVAPowerIsAutoOnSupported(), c.supported)
            << (c.szConf ? c.szConf : "(no conf)") << " device " << c.device << " answer " << c.answer;
    }
}
