// The archive-bit functions of the shared-folder sync (the stand-in
// kernel's fcntl 15).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/backup_r2r.h"
#include "orva/error.h"
#include "orva/smbattr.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

namespace {

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself holds, so the number is 3 too high. The excess is the same at both calls, so comparing
// two results still shows a leak. Gives -1 when the folder cannot be opened.
int OpenFds()
{
    int n = 0;
    DIR *pDir = opendir("/proc/self/fd");
    if (pDir == nullptr) {
        ADD_FAILURE() << "opendir /proc/self/fd: " << strerror(errno);
        return -1;
    }
    while (readdir(pDir) != nullptr) {
        ++n;
    }
    closedir(pDir);
    return n;
}

}  // namespace

TEST(ArchiveBit, DirectoryAndFileClearedThroughTheirDescriptors)
{
    MkdirP("/tmp/d");
    WriteFile("/tmp/d/f", "x", 0644);
    // Each path gets a second, different bit beside the archive bit, so the checks below catch a
    // call that wipes the whole attribute word or reaches the wrong path.
    SmbBitsSet("/tmp/d", ORVA_SMB_ATTR_ARCHIVE | ORVA_SMB_ATTR_HIDDEN);
    SmbBitsSet("/tmp/d/f", ORVA_SMB_ATTR_ARCHIVE | ORVA_SMB_ATTR_SYSTEM);
    const int fds = OpenFds();
    EXPECT_EQ(ORVABackupCleanDirArchiveBit("/tmp/d"), 0);
    EXPECT_EQ(ORVABackupCleanFileArchiveBit("/tmp/d/f"), 0);
    EXPECT_EQ(OpenFds(), fds) << "a descriptor was left open";
    struct stat stDir, stFile;
    ASSERT_EQ(stat("/tmp/d", &stDir), 0);
    ASSERT_EQ(stat("/tmp/d/f", &stFile), 0);
    EXPECT_EQ(ORVASmbAttrGet(&stDir), ORVA_SMB_ATTR_HIDDEN);
    EXPECT_EQ(ORVASmbAttrGet(&stFile), ORVA_SMB_ATTR_SYSTEM);
    std::vector<FkSmbCall> calls = SmbCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].cmd, 15);
    EXPECT_STREQ(calls[0].szPath, "/tmp/d/") << "a folder's descriptor is named with a trailing /";
    // The inode ties the request to the object itself, not just to the name recorded for its
    // descriptor.
    EXPECT_EQ(calls[0].ino, stDir.st_ino);
    EXPECT_EQ(calls[1].cmd, 15);
    EXPECT_STREQ(calls[1].szPath, "/tmp/d/f");
    EXPECT_EQ(calls[1].ino, stFile.st_ino);
}

TEST(ArchiveBit, RefusedRequestStillSucceeds)
{
    MkdirP("/tmp/d");
    WriteFile("/tmp/f", "x", 0644);
    SmbBitsSet("/tmp/d", ORVA_SMB_ATTR_ARCHIVE);
    SmbBitsSet("/tmp/f", ORVA_SMB_ATTR_ARCHIVE);
    // Request 15 now fails with EINVAL. Both functions still return 0 and the bits stay set, and
    // the count of 2 shows that the requests were made rather than left out.
    SmbFcntlAnswer(15, EINVAL);
    EXPECT_EQ(ORVABackupCleanDirArchiveBit("/tmp/d"), 0);
    EXPECT_EQ(ORVABackupCleanFileArchiveBit("/tmp/f"), 0);
    EXPECT_EQ(SmbBitsOf("/tmp/d"), ORVA_SMB_ATTR_ARCHIVE);
    EXPECT_EQ(SmbBitsOf("/tmp/f"), ORVA_SMB_ATTR_ARCHIVE);
    EXPECT_EQ(SmbCalls().size(), 2u);
}

TEST(ArchiveBit, OpenFailures)
{
    SmbKernelOn();
    WriteFile("/tmp/f", "x", 0644);
    struct Case {
        bool fDir;
        const char *szPath;
        const char *szLog;
    };
    const std::vector<Case> cases = {
        {true, "/tmp/none",
         "backup_clean_dir_archive_bit:<digits> opendir() failed!! szDir=[/tmp/none], errno=[2/No such file or "
         "directory]"},
        {true, "/tmp/f",
         "backup_clean_dir_archive_bit:<digits> opendir() failed!! szDir=[/tmp/f], errno=[20/Not a directory]"},
        {false, "/tmp/none",
         "backup_clean_file_archive_bit:<digits> open() failed!! szFile=[/tmp/none], errno=[2/No such file or "
         "directory]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szLog);
        const size_t m = SyslogMark();
        // Cleared before the call so that a code left by the previous row cannot satisfy the
        // check: a failed open sets 0x0900, a null path 0x0D00.
        OLIBCErrSet(0);
        EXPECT_EQ(c.fDir ? ORVABackupCleanDirArchiveBit(c.szPath) : ORVABackupCleanFileArchiveBit(c.szPath), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0900u);
        EXPECT_TRUE(SyslogHas(m, c.szLog));
    }
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupCleanDirArchiveBit(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupCleanFileArchiveBit(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Neither a failed open nor a null path gets as far as request 15.
    EXPECT_TRUE(SmbCalls().empty());
}

TEST(ArchiveBit, FifoWithoutWriterDoesNotBlock)
{
    ASSERT_EQ(mkfifo("/tmp/fifo", 0644), 0);
    SmbBitsSet("/tmp/fifo", ORVA_SMB_ATTR_ARCHIVE);
    // A blocking open would wait for a writer for ever: the alarm ends the
    // test program instead.
    alarm(10);
    EXPECT_EQ(ORVABackupCleanFileArchiveBit("/tmp/fifo"), 0);
    alarm(0);
    // The archive bit is gone, so the 0 above came from a FIFO that was really opened and cleared,
    // not from one that was passed over.
    EXPECT_EQ(SmbBitsOf("/tmp/fifo"), 0u);
}
