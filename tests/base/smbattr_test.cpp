// The SMB attribute calls against the stand-in of the appliance's kernel.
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

namespace {

// An access time whose nanoseconds hold every attribute bit: a module that
// read them as bits would report them.
void AccessNanoseconds(const std::string &path, long nsec)
{
    // The first entry is the access time, the second the modification time. AT_SYMLINK_NOFOLLOW
    // puts them on a link itself and not on its target.
    struct timespec times[2] = {{1000, nsec}, {2000, 0}};
    // In a helper, a failed ASSERT only leaves the helper; the calling test is marked as failed
    // but runs on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

TEST(SmbAttr, BitsOfEveryStatForm)
{
    WriteFile("/tmp/f", "x", 0644);
    ASSERT_EQ(symlink("/tmp/f", "/tmp/l"), 0);
    SmbBitsSet("/tmp/f", ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_SYSTEM);
    struct stat st;
    ASSERT_EQ(stat("/tmp/f", &st), 0);
    // 0xC is the hidden and the system bit together. With the archive bit, 0x2, the full set is
    // 0xE, the value expected further below.
    EXPECT_EQ(ORVASmbAttrGet(&st), 0xCu);
    ASSERT_EQ(stat("/tmp/l", &st), 0);
    EXPECT_EQ(ORVASmbAttrGet(&st), 0xCu) << "stat follows the link";
    ASSERT_EQ(fstatat(AT_FDCWD, "/tmp/f", &st, 0), 0);
    EXPECT_EQ(ORVASmbAttrGet(&st), 0xCu);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(ORVASmbAttrGet(&st), 0xCu);
    // The link now has 0xE as the nanoseconds of its access time. lstat must still give 0, as this
    // is a plain time and not a set of attributes.
    AccessNanoseconds("/tmp/l", 0xE);
    ASSERT_EQ(lstat("/tmp/l", &st), 0);
    EXPECT_EQ(ORVASmbAttrGet(&st), 0u) << "the link has no bits of its own";
    EXPECT_EQ(ORVASmbAttrGet(nullptr), 0u);
}

TEST(SmbAttr, ArchiveRequestSetsTheBitAndIsRecorded)
{
    WriteFile("/tmp/f", "x", 0644);
    // The hidden bit is set beforehand to show that the archive request adds to the bits already
    // there.
    SmbBitsSet("/tmp/f", ORVA_SMB_ATTR_HIDDEN);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ORVASmbArchiveSet(fd), 0);
    close(fd);
    struct stat st;
    // Read by path after the descriptor is closed, as the bit belongs to the file and not to the
    // open descriptor.
    ASSERT_EQ(stat("/tmp/f", &st), 0);
    EXPECT_EQ(ORVASmbAttrGet(&st), ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_ARCHIVE);
    std::vector<FkSmbCall> calls = SmbCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, 16);
    // Device and inode identify the file that the descriptor stood for, independent of its path.
    EXPECT_EQ(calls[0].dev, st.st_dev);
    EXPECT_EQ(calls[0].ino, st.st_ino);
    EXPECT_STREQ(calls[0].szPath, "/tmp/f");
}

TEST(SmbAttr, RefusedArchiveRequest)
{
    WriteFile("/tmp/f", "x", 0644);
    SmbArchiveAnswer(EPERM);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(ORVASmbArchiveSet(fd), -1);
    EXPECT_EQ(errno, EPERM);
    close(fd);
    // A refused request must leave the file's bits alone, yet it is still recorded as a call.
    EXPECT_EQ(SmbBitsOf("/tmp/f"), 0u);
    EXPECT_EQ(SmbCalls().size(), 1u);
    errno = 0;
    // A bad descriptor gives EBADF and not the EPERM set above, so that answer does not hide the
    // ordinary error.
    EXPECT_EQ(ORVASmbArchiveSet(-1), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(SmbAttr, VisibilityCall)
{
    SysCallAnswer(ORVA_SYS_SMB_VISIBILITY, 0);
    // The test creates neither file, as only the arguments that reach the call matter. The blank
    // in the path checks that it arrives in one piece.
    EXPECT_EQ(ORVASmbVisibilitySet("/tmp/a b", ORVA_SMB_VISIBILITY_HIDDEN), 0);
    SysCallAnswer(ORVA_SYS_SMB_VISIBILITY, ENOSYS);
    errno = 0;
    EXPECT_EQ(ORVASmbVisibilitySet("/tmp/c", ORVA_SMB_VISIBILITY_SHOWN), -1);
    EXPECT_EQ(errno, ENOSYS);
    std::vector<FkSysCall> calls = SysCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].n, 403);
    EXPECT_STREQ(calls[0].szPath, "/tmp/a b");
    // The second argument carries the visibility: 17 for hidden here and 20 for shown in the call
    // after it.
    EXPECT_EQ(calls[0].args[1], 17);
    EXPECT_STREQ(calls[1].szPath, "/tmp/c");
    EXPECT_EQ(calls[1].args[1], 20);
}

TEST(SmbAttr, ClearRequestClearsOnlyTheArchiveBitAndIsRecorded)
{
    WriteFile("/tmp/f", "x", 0644);
    // All three bits are set, so clearing must lead from 0xE to 0xC; a request that wiped them all
    // would give 0.
    SmbBitsSet("/tmp/f", ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_ARCHIVE | ORVA_SMB_ATTR_SYSTEM);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ORVASmbArchiveClear(fd), 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(ORVASmbAttrGet(&st), ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_SYSTEM);
    // Clearing a clear bit is no error; a set after a clear sets it again.
    EXPECT_EQ(ORVASmbArchiveClear(fd), 0);
    EXPECT_EQ(ORVASmbArchiveSet(fd), 0);
    close(fd);
    // 0xC from before plus the archive bit 0x2.
    EXPECT_EQ(SmbBitsOf("/tmp/f"), 0xEu);
    std::vector<FkSmbCall> calls = SmbCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].cmd, 15);
    EXPECT_EQ(calls[0].dev, st.st_dev);
    EXPECT_EQ(calls[0].ino, st.st_ino);
    EXPECT_STREQ(calls[0].szPath, "/tmp/f");
    // Clearing a bit that is already clear still sends the request, so there are two entries with
    // 15 before the one with 16.
    EXPECT_EQ(calls[1].cmd, 15);
    EXPECT_EQ(calls[2].cmd, 16);
}

TEST(SmbAttr, RefusedClearRequest)
{
    WriteFile("/tmp/f", "x", 0644);
    SmbBitsSet("/tmp/f", ORVA_SMB_ATTR_ARCHIVE);
    // The refusal is tied to command 15 alone; command 16 keeps working, as the set below shows.
    SmbFcntlAnswer(15, EINVAL);
    int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(ORVASmbArchiveClear(fd), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ORVASmbArchiveSet(fd), 0) << "the answer of 15 is not that of 16";
    close(fd);
    // The bit was set from the start, the refused clear left it and the later set changed nothing.
    EXPECT_EQ(SmbBitsOf("/tmp/f"), ORVA_SMB_ATTR_ARCHIVE);
    std::vector<FkSmbCall> calls = SmbCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].cmd, 15);
    EXPECT_EQ(calls[0].err, EINVAL);
    errno = 0;
    EXPECT_EQ(ORVASmbArchiveClear(-1), -1);
    EXPECT_EQ(errno, EBADF);
}
