// The fourth time stamp, fcntl 17 and 18 and call 402 against the stand-in
// of the appliance's kernel.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orva/smbattr.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

TEST(SmbAttrStamp, FourthStampOfEveryStatFormAndCall402)
{
    WriteFile("/tmp/f", "x");
    SmbTime4Set("/tmp/f", 0x5A5A1234u);
    struct stat st;
    ASSERT_EQ(stat("/tmp/f", &st), 0);
    // The stamp is read out of the stat structure itself, so stat, fstat and fstatat must each
    // deliver it.
    EXPECT_EQ(ORVASmbTime4Get(&st), 0x5A5A1234u);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(ORVASmbTime4Get(&st), 0x5A5A1234u);
    ASSERT_EQ(fstatat(AT_FDCWD, "/tmp/f", &st, 0), 0);
    EXPECT_EQ(ORVASmbTime4Get(&st), 0x5A5A1234u);
    EXPECT_EQ(ORVASmbTime4Get(nullptr), 0u);

    SysCallAnswer(ORVA_SYS_UTIME, 0);
    // The two times differ, so a swap of the fields would show in the recorded call.
    ORVAUTIMBUF times = {1700000000, 1600000000};
    ASSERT_EQ(ORVAUtime("/tmp/f", &times), 0);
    ASSERT_EQ(lstat("/tmp/f", &st), 0);
    // The fourth stamp takes the first of the two times, 1700000000, and not the second.
    EXPECT_EQ(ORVASmbTime4Get(&st), 1700000000u);
    // The list is fetched before the refused call below, so it holds exactly one entry.
    auto calls = SysCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].n, ORVA_SYS_UTIME);
    EXPECT_STREQ(calls[0].szPath, "/tmp/f");
    EXPECT_EQ(calls[0].times[0], 1700000000);
    EXPECT_EQ(calls[0].times[1], 1600000000);
    SysCallAnswer(ORVA_SYS_UTIME, EPERM);
    errno = 0;
    EXPECT_EQ(ORVAUtime("/tmp/f", &times), -1);
    EXPECT_EQ(errno, EPERM);
    errno = 0;
    // The answer set for the kernel call is EPERM, so EINVAL shows that a null buffer is refused
    // without that answer being used.
    EXPECT_EQ(ORVAUtime("/tmp/f", nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);
}

TEST(SmbAttrStamp, HiddenAndSystemRequests)
{
    WriteFile("/tmp/f", "x");
    SmbKernelOn();
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ORVASmbHiddenSet(fd), 0);
    EXPECT_EQ(SmbBitsOf("/tmp/f"), ORVA_SMB_ATTR_HIDDEN);
    EXPECT_EQ(ORVASmbSystemSet(fd), 0);
    // The second request adds its bit to the first one's; neither replaces the other.
    EXPECT_EQ(SmbBitsOf("/tmp/f"), ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_SYSTEM);
    SmbFcntlAnswer(F_SETSMB_SYSTEM, EPERM);
    errno = 0;
    EXPECT_EQ(ORVASmbSystemSet(fd), -1);
    EXPECT_EQ(errno, EPERM);
    auto calls = SmbCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].cmd, 17);
    EXPECT_EQ(calls[1].cmd, 18);
    // A refused request is recorded as well, together with the error it was given.
    EXPECT_EQ(calls[2].err, EPERM);
    EXPECT_STREQ(calls[0].szPath, "/tmp/f");
    close(fd);
}
