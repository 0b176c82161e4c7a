/*
 * Checks how progress, message and log text reach the disk: what an overwrite leaves behind, what
 * failures return and when the log is emptied. For a contended lock, a forked child holds the
 * file's flock while the parent calls the writers, then the child is let go and the write is tried
 * again. Whole file contents are compared at fixed paths, and some tests count on the file being
 * absent at their start.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "call_counter.h"
#include "novator/updt.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace novatortest;

namespace {

// Holds an exclusive flock on path in a child until the returned pipe is
// closed; returns the child's pid.
pid_t HoldLock(const std::string &path, int *pfdRelease)
{
    int fdsReady[2];
    int fdsRelease[2];
    EXPECT_EQ(pipe(fdsReady), 0);
    EXPECT_EQ(pipe(fdsRelease), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fdsReady[0]);
        // The child must drop its copy of the write end, or its read below would never see end of
        // file once the parent closes the other copy.
        close(fdsRelease[1]);
        int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        flock(fd, LOCK_EX);
        // The byte goes out only after flock has returned, so the parent cannot go on before the
        // lock is held.
        char c = 1;
        (void)!write(fdsReady[1], &c, 1);
        (void)!read(fdsRelease[0], &c, 1);
        // _exit skips the exit handlers and stream buffers inherited from the test process. Ending
        // the child also closes fd, which drops the lock.
        _exit(0);
    }
    // With this copy closed, a child that dies early gives end of file and a failed check below,
    // not a read that hangs.
    close(fdsReady[1]);
    close(fdsRelease[0]);
    char c;
    EXPECT_EQ(read(fdsReady[0], &c, 1), 1);
    close(fdsReady[0]);
    *pfdRelease = fdsRelease[1];
    return pid;
}

void Release(pid_t pid, int fdRelease)
{
    // Closing the pipe ends the child's read. The wait then reaps the child and makes sure the
    // lock is gone before the caller writes again.
    close(fdRelease);
    waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(Progress, MissingFileIsCreated)
{
    EXPECT_EQ(UPDTSetProgress('A', 0), 0);
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "A:0:      ");
    EXPECT_EQ(FileMode("/tmp/update.progress"), 0644u);
}

TEST(Progress, ShorterTextLeavesTheTrailingBlanks)
{
    EXPECT_EQ(UPDTSetProgress('P', 100), 0);
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "P:100:      ");
    EXPECT_EQ(UPDTSetProgress('C', 0), 0);
    // Ten new characters and the two last blanks of the longer text.
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "C:0:        ");
    EXPECT_EQ(UPDTSetProgress('C', -26), 0);
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "C:-26:      ");
}

TEST(Progress, ContendedLockDropsTheWriteAfter21Tries)
{
    WriteFile("/tmp/update.progress", "P:60:      ");
    int fdRelease;
    pid_t pid = HoldLock("/tmp/update.progress", &fdRelease);
    CallCountsReset();
    EXPECT_EQ(UPDTSetProgress('P', 65), -2);
    CallCounts counts = CallCountsGet();
    EXPECT_EQ(counts.flockNonBlockingExclusive, 21u);
    // Sleeps fall between tries, so 21 tries give 20 sleeps and none after the last.
    EXPECT_EQ(counts.usleeps, std::vector<unsigned>(20, 337u));
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "P:60:      ");

    // Without the retry flag: one try, no sleep.
    CallCountsReset();
    EXPECT_EQ(UPDTWriteFileLocked("/tmp/update.progress", "x", 0), -2);
    EXPECT_EQ(CallCountsGet().flockNonBlockingExclusive, 1u);
    EXPECT_TRUE(CallCountsGet().usleeps.empty());
    Release(pid, fdRelease);

    EXPECT_EQ(UPDTSetProgress('P', 65), 0);
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "P:65:      ");
}

TEST(Progress, WriteFileLockedFailures)
{
    EXPECT_EQ(UPDTWriteFileLocked("/no/such/dir/update.progress", "A:0:      ", 1), -1);
    EXPECT_EQ(UPDTWriteFileLocked(nullptr, "A:0:      ", 1), -1);
    EXPECT_EQ(UPDTWriteFileLocked("/tmp/update.progress", nullptr, 1), -1);
    // A flush that fails while the lock is held is a failed write.
    WriteFile("/tmp/update.progress", "A:10:      ");
    FaultAdd(FK_OP_FLUSH, "/tmp/update.progress");
    EXPECT_EQ(UPDTSetProgress('A', 100), -3);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "A:10:      ");
}

TEST(Message, SetMessageWritesQuotedValueWithoutNewline)
{
    EXPECT_EQ(UPDTSetMessage("extramsg", "Please reboot the system and upgrade immediately."), 0);
    EXPECT_EQ(ReadFile("/tmp/update.message"), "extramsg=\"Please reboot the system and upgrade immediately.\"");
    // The name, the quotes and 2000 characters exceed the limit, so the file is cut at 1023 bytes.
    std::string long_value(2000, 'x');
    EXPECT_EQ(UPDTSetMessage("extramsg", long_value.c_str()), 0);
    EXPECT_EQ(ReadFile("/tmp/update.message").size(), 1023u);
}

TEST(UpgradeLog, DatedLinesAreAppended)
{
    UPDTWriteLog("Start of the update...");
    // The null text between two real ones must add no line; the pattern below allows exactly two.
    UPDTWriteLog(nullptr);
    // The percent signs must come out as written, which shows that the text is not used as a
    // format.
    UPDTWriteLog("50% done %s");
    std::string log = ReadFile("/var/log/orvaupdate.log");
    const std::string kDate = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
    EXPECT_TRUE(::testing::internal::RE::FullMatch(
        log, ::testing::internal::RE("^" + kDate + "\tStart of the update\\.\\.\\.\n" + kDate + "\t50% done %s\n$")))
        << log;
}

TEST(UpgradeLog, NullTextWritesNothing)
{
    UPDTWriteLog(nullptr);
    EXPECT_FALSE(FileExists("/var/log/orvaupdate.log"));
}

TEST(UpgradeLog, TrimEmptiesOnlyPast10000Bytes)
{
    UPDTTrimLog();
    EXPECT_FALSE(FileExists("/var/log/orvaupdate.log"));
    // 10000 bytes is the largest size that is kept; one byte more empties the file but does not
    // remove it.
    WriteFile("/var/log/orvaupdate.log", std::string(10000, 'a'));
    UPDTTrimLog();
    EXPECT_EQ(ReadFile("/var/log/orvaupdate.log").size(), 10000u);
    WriteFile("/var/log/orvaupdate.log", std::string(10001, 'a'));
    UPDTTrimLog();
    EXPECT_EQ(ReadFile("/var/log/orvaupdate.log"), "");
}
