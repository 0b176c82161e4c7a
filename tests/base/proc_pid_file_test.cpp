// Pid files and signals: OLIBCProcPidFileWrite, OLIBCProcPidFileRead,
// OLIBCProcSignalByPidFile, OLIBCProcIsAliveByPidFile, OLIBCProcIsAlive.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// A pid that names no process: a child already reaped.
pid_t GonePid()
{
    // Until waitpid collects it, an ended child is a zombie whose pid still exists for kill. Only
    // after the wait does the pid name nothing, and pids are normally handed out in rising order,
    // so it is not reused at once.
    pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

TEST(ProcPidFile, WriteThenRead)
{
    // Under this mask a file created with 0644 would end up as 0600. The mode check on new.pid
    // below thus shows that the call gives 0644 whatever the caller's umask is.
    umask(077);
    // The old content is longer than a pid line, so anything left by a write without truncation
    // would show in the comparison.
    WriteFile("/var/run/orvatest.pid", "99999999 old content\n", 0600);
    EXPECT_EQ(OLIBCProcPidFileWrite("/var/run/orvatest.pid"), 0);
    EXPECT_EQ(ReadFile("/var/run/orvatest.pid"), std::to_string(getpid()) + "\n");
    EXPECT_EQ(OLIBCProcPidFileRead("/var/run/orvatest.pid"), getpid());
    EXPECT_EQ(OLIBCProcPidFileWrite("/var/run/new.pid"), 0);
    EXPECT_EQ(FileMode("/var/run/new.pid"), 0644u);

    EXPECT_EQ(OLIBCProcPidFileWrite(nullptr), -1);
    EXPECT_EQ(OLIBCProcPidFileWrite("/no/such/dir/x.pid"), -1);
    // A write that is lost is a failure.
    FaultAdd(FK_OP_WRITE, "*/full.pid", 1, ENOSPC);  // /var/run is /run
    EXPECT_EQ(OLIBCProcPidFileWrite("/var/run/full.pid"), -1);
    FaultClearAll();
}

TEST(ProcPidFile, ReadValues)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // "7abc" gives 7. Content without a usable pid gives 0. The value 4294967295 would turn into
    // -1 if it were merely cut to 32 bits.
    struct Case {
        const char *szContent;
        int expect;
    } const cases[] = {
        {"123\n", 123}, {"  42", 42},  {"7abc", 7}, {"", 0}, {"abc\n", 0},
        {"-5\n", 0},    // no pid
        {"2147483647\n", 2147483647},
        {"2147483648\n", 0},  // above INT_MAX: never a pid
        {"4294967295\n", 0},
        {"99999999999999999999\n", 0},
    };
    for (const Case &c : cases) {
        WriteFile("/var/run/t.pid", c.szContent);
        EXPECT_EQ(OLIBCProcPidFileRead("/var/run/t.pid"), c.expect) << c.szContent;
    }
    // -1 means that there was no file to read, as opposed to 0 for a file that holds no pid.
    EXPECT_EQ(OLIBCProcPidFileRead("/var/run/missing.pid"), -1);
    EXPECT_EQ(OLIBCProcPidFileRead(nullptr), -1);
}

TEST(ProcPidFile, SignalByPidFile)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The child does nothing but wait, so the signal alone decides how it ends.
        pause();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    WriteFile("/var/run/d.pid", std::to_string(pid) + "\n");
    EXPECT_EQ(OLIBCProcIsAliveByPidFile("/var/run/d.pid"), 1);
    EXPECT_EQ(OLIBCProcSignalByPidFile("/var/run/d.pid", SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    // Expected error by cause: 0x0D00 for a null path or a negative signal, 0x0900 for a file that
    // yields no pid, 0x8100 for a pid without a process. The d.pid row keeps the file written
    // above, whose process is gone by now; it expects 0x0D00 because the signal number is checked
    // before the pid is used.
    struct Case {
        const char *szPath;
        const char *szContent;  // NULL: no file
        int sig;
        uint32_t code;
    } const cases[] = {
        {nullptr, nullptr, 0, 0x0D00},
        {"/var/run/d.pid", nullptr, -1, 0x0D00},
        {"/var/run/missing.pid", nullptr, 0, 0x0900},
        {"/var/run/empty.pid", "", 0, 0x0900},
        {"/var/run/zero.pid", "0\n", 0, 0x0900},
        // As a negative pid it would signal every process.
        {"/var/run/huge.pid", "4294967295\n", SIGKILL, 0x0900},
        {"/var/run/gone.pid", "", 0, 0x8100},
    };
    for (const Case &c : cases) {
        if (c.szContent != nullptr) {
            // A pid that is gone can only be made at run time, so the row with 0x8100 gets its
            // content here and its empty string in the table is not written.
            WriteFile(c.szPath, c.code == 0x8100 ? std::to_string(GonePid()) + "\n" : c.szContent);
        }
        // Cleared for each row, so that a code left by the row before cannot pass for this one's.
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCProcSignalByPidFile(c.szPath, c.sig), -1) << (c.szPath ? c.szPath : "null");
        EXPECT_EQ(OLIBCErrGet(), c.code) << (c.szPath ? c.szPath : "null");
        EXPECT_STREQ(OLIBCErrGetFile(), "proc_signal_by_pid_file");
        // Signal 0 only asks whether the process exists, which is the question of the alive call.
        // That call answers 0 for all these failures, not -1.
        if (c.szPath != nullptr && c.sig == 0) {
            EXPECT_EQ(OLIBCProcIsAliveByPidFile(c.szPath), 0);
        }
    }
}

TEST(ProcPidFile, IsAlive)
{
    EXPECT_EQ(OLIBCProcIsAlive(getpid()), 1);
    EXPECT_EQ(OLIBCProcIsAlive(GonePid()), 0);
    // Not pids: a process group and every process.
    EXPECT_EQ(OLIBCProcIsAlive(0), 0);
    // kill accepts 0 and -1 as targets and can succeed for them, so handing the value straight on
    // would report a living process.
    EXPECT_EQ(OLIBCProcIsAlive(-1), 0);
}
