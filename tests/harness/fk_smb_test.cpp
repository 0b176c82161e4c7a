// The stand-in kernel's file-system types and fork faults.
#include <errno.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orva/fs.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

// Checks that a file-system type chosen for one mounted folder is seen there by path and by
// descriptor but not on another volume, and that a fork can be made to fail on a chosen call.
TEST(FkSmb, ChosenMagicForOneVolume)
{
    MkdirP("/volumeUSB1/usbshare");
    MountTmpfs("/volumeUSB1/usbshare");
    MkdirP("/volume1/d");
    WriteFile("/volumeUSB1/usbshare/a", "", 0644);
    FsTypeMagic("/volumeUSB1/usbshare", 0x4D44);
    EXPECT_EQ(ORVAGetFSType("/volumeUSB1/usbshare/a", 0), 1);
    EXPECT_EQ(ORVAGetFSType("/volumeUSB1/usbshare", 0), 1);
    EXPECT_NE(ORVAGetFSType("/volume1/d", 0), 1);
    int fd = open("/volumeUSB1/usbshare/a", O_RDONLY);
    ASSERT_GE(fd, 0);
    struct statfs st;
    ASSERT_EQ(fstatfs(fd, &st), 0);
    close(fd);
    EXPECT_EQ(static_cast<uint64_t>(st.f_type), 0x4D44u);
}

TEST(FkSmb, NthForkFails)
{
    // Forks have no path, so it is left empty; forks 1 and 3 must succeed, which shows that the
    // fault applies to the second alone.
    FaultAdd(FK_OP_FORK, "", 2, EAGAIN);
    for (int i = 1; i <= 3; i++) {
        errno = 0;
        pid_t pid = fork();
        if (pid == 0) {
            _exit(0);
        }
        if (i == 2) {
            EXPECT_EQ(pid, -1);
            EXPECT_EQ(errno, EAGAIN);
        } else {
            ASSERT_GT(pid, 0) << i;
            int status = 0;
            // Reaps the child so that none is left behind for later tests.
            EXPECT_EQ(waitpid(pid, &status, 0), pid);
        }
    }
}
