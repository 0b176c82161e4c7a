// The SMB attribute calls built for a stock kernel: no bits, and no request
// ever reaches the kernel (the stand-in would record and answer it).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orva/backup_r2r.h"
#include "orva/smbattr.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

TEST(SmbAttrStock, NoBitsAndNoRequests)
{
    WriteFile("/tmp/f", "x", 0644);
    SmbBitsSet("/tmp/f", ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_ARCHIVE);
    SysCallAnswer(ORVA_SYS_SMB_VISIBILITY, 0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/f", &st), 0);
    EXPECT_EQ(ORVASmbAttrGet(&st), 0u);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(ORVASmbArchiveSet(fd), -1);
    EXPECT_EQ(errno, ENOSYS);
    errno = 0;
    EXPECT_EQ(ORVASmbArchiveClear(fd), -1);
    EXPECT_EQ(errno, ENOSYS);
    close(fd);
    errno = 0;
    EXPECT_EQ(ORVASmbVisibilitySet("/tmp/f", ORVA_SMB_VISIBILITY_HIDDEN), -1);
    EXPECT_EQ(errno, ENOSYS);
    EXPECT_TRUE(SmbCalls().empty());
    EXPECT_TRUE(SysCalls().empty());
}

// The archive-bit functions do not examine the request's answer: on a stock
// kernel they succeed without having made one.
TEST(SmbAttrStock, ArchiveBitFunctionsMakeNoRequest)
{
    MkdirP("/tmp/d");
    WriteFile("/tmp/d/f", "x", 0644);
    SmbBitsSet("/tmp/d", ORVA_SMB_ATTR_ARCHIVE);
    SmbBitsSet("/tmp/d/f", ORVA_SMB_ATTR_ARCHIVE);
    EXPECT_EQ(ORVABackupCleanDirArchiveBit("/tmp/d"), 0);
    EXPECT_EQ(ORVABackupCleanFileArchiveBit("/tmp/d/f"), 0);
    EXPECT_EQ(SmbBitsOf("/tmp/d"), ORVA_SMB_ATTR_ARCHIVE);
    EXPECT_EQ(SmbBitsOf("/tmp/d/f"), ORVA_SMB_ATTR_ARCHIVE);
    EXPECT_TRUE(SmbCalls().empty());
}
