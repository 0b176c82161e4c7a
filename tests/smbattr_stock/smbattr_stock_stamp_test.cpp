// The fourth time stamp and its requests built for a stock kernel: nothing
// read, nothing sent.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orva/smbattr.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

TEST(SmbAttrStock, NoStampAndNoPrivateRequests)
{
    WriteFile("/tmp/f", "x", 0644);
    SmbTime4Set("/tmp/f", 1234);
    SysCallAnswer(ORVA_SYS_UTIME, 0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/f", &st), 0);
    EXPECT_EQ(ORVASmbTime4Get(&st), 0u);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(ORVASmbHiddenSet(fd), -1);
    EXPECT_EQ(errno, ENOSYS);
    errno = 0;
    EXPECT_EQ(ORVASmbSystemSet(fd), -1);
    EXPECT_EQ(errno, ENOSYS);
    close(fd);
    ORVAUTIMBUF times = {5, 6};
    errno = 0;
    EXPECT_EQ(ORVAUtime("/tmp/f", &times), -1);
    EXPECT_EQ(errno, ENOSYS);
    EXPECT_TRUE(SmbCalls().empty());
    EXPECT_TRUE(SysCalls().empty());
}

// A copy on a stock kernel: the bits and the stamp it cannot see are not
// asked for, and the copy is whole.
#include "orva/copy.h"

TEST(SmbAttrStock, CopyMakesNoPrivateRequest)
{
    WriteFile("/tmp/src", "data", 0644);
    SmbBitsSet("/tmp/src", ORVA_SMB_ATTR_ARCHIVE | ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_SYSTEM);
    SmbTime4Set("/tmp/src", 1234);
    SysCallAnswer(ORVA_SYS_UTIME, 0);
    ORVACOPYOPT opt;
    memset(&opt, 0, sizeof(opt));
    opt.fClearArchiveBit = 1;
    ASSERT_EQ(ORVACopyFile("/tmp/src", "/tmp/dst", &opt), 0);
    EXPECT_EQ(ReadFile("/tmp/dst"), "data");
    EXPECT_TRUE(SmbCalls().empty());
    EXPECT_TRUE(SysCalls().empty());
}
