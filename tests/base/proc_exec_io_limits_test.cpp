// OLIBCProcExecIO with a time-out, an environment of PATH alone and a cap
// on the output kept.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the wall clock from bending the measured time.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds the argument vector from argv's own buffers: argv is taken by value, so the pointers hold
// until the call returns. The first entry is both the program and its argv[0], so argv must not be
// empty.
int RunIO(std::vector<std::string> argv, OLIBPROCIO &io)
{
    std::vector<char *> rgsz;
    for (std::string &s : argv) {
        rgsz.push_back(s.data());
    }
    rgsz.push_back(nullptr);
    return OLIBCProcExecIO(rgsz[0], rgsz.data(), &io);
}

// With WNOHANG a child still running gives 0 and a zombie gives its pid. Only a caller with no
// children at all gets -1 and ECHILD.
void ExpectNoChildLeft()
{
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace

TEST(ProcExecIOLimits, ProgramOutOfTimeIsStoppedAndReaped)
{
    struct {
        const char *szName;
        const char *szScript;  // writes its pid, then runs on
        // When false no output is asked for, so the time-out must work with nothing to read.
        bool fCollect;
    } rgCase[] = {
        {"sleeps", "echo $$ > /tmp/pid; exec sleep 30", true},
        {"ignores SIGTERM", "trap '' TERM; echo $$ > /tmp/pid; exec sleep 30", false},
        {"never stops writing", "echo $$ > /tmp/pid; exec yes", true},
    };
    for (const auto &c : rgCase) {
        SCOPED_TRACE(c.szName);
        // A pid left by the case before must not be taken for this one's.
        unlink("/tmp/pid");
        char *szOut = nullptr;
        OLIBPROCIO io = OLIBPROCIO_INIT;
        if (c.fCollect) {
            io.ppszStdout = &szOut;
            io.cbStdoutMax = 1024;
        }
        io.ulSecTimeout = 1;
        OLIBCErrSet(0);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(RunIO({"/bin/sh", "-c", c.szScript}, io), -1);
        double sec = SecondsSince(start);
        // The limit is 1 second: the lower bound leaves a little slack for timing, and the upper
        // one lies far below the 30 seconds the sleeping programs ask for.
        EXPECT_GE(sec, 0.9);
        EXPECT_LT(sec, 5.0);
        EXPECT_EQ(OLIBCErrGet(), 0x2E00u);
        // What was read before the time-out is not handed out, even for the program that wrote all
        // along.
        EXPECT_EQ(szOut, nullptr);
        // Reaped, not left a zombie: the pid is gone.
        pid_t pid = atoi(ReadFile("/tmp/pid").c_str());
        ASSERT_GT(pid, 0);
        errno = 0;
        // Signal 0 is not delivered, it only asks whether the pid exists. A zombie still exists,
        // so ESRCH needs the program to be both dead and reaped.
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        ExpectNoChildLeft();
    }
}

TEST(ProcExecIOLimits, ProgramWithinTimeGivesItsStatusAndOutput)
{
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.ulSecTimeout = 5;
    EXPECT_EQ(RunIO({"/bin/sh", "-c", "sleep 0.2; echo done; exit 4"}, io), 4);
    ASSERT_NE(szOut, nullptr);
    EXPECT_STREQ(szOut, "done\n");
    free(szOut);
    // A time-out also bounds programs whose output goes elsewhere.
    OLIBPROCIO ioNone = OLIBPROCIO_INIT;
    ioNone.ulSecTimeout = 5;
    EXPECT_EQ(RunIO({"/bin/sh", "-c", "exit 3"}, ioNone), 3);
    ExpectNoChildLeft();
}

TEST(ProcExecIOLimits, OutputBeyondTheCapIsReadAndDropped)
{
    char *szOut = nullptr;
    size_t cbOut = 0;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.pcbStdout = &cbOut;
    io.cbStdoutMax = 1024;
    // 300000 bytes: far beyond a pipe's buffer, so the writer only ends (with
    // its own status, not SIGPIPE) when everything was read.
    EXPECT_EQ(RunIO({"/bin/sh", "-c", "yes | head -c 300000; exit 7"}, io), 7);
    ASSERT_NE(szOut, nullptr);
    EXPECT_EQ(cbOut, 1024u);
    // Each round adds 2 bytes, so 512 rounds give exactly 1024 and the substr below cuts nothing
    // off.
    std::string expected;
    while (expected.size() < 1024) {
        expected += "y\n";
    }
    // The string is built without a length, so it matches only if a NUL follows the 1024 bytes
    // kept.
    EXPECT_EQ(std::string(szOut), expected.substr(0, 1024));
    free(szOut);
}

TEST(ProcExecIOLimits, EnvironmentOfPathAlone)
{
    setenv("ORVATEST_CALLER", "secret", 1);
    // The caller's own PATH would find env, so the "/nowhere" case fails only if that PATH is not
    // consulted.
    setenv("PATH", "/usr/bin:/bin", 1);
    struct {
        const char *szProg;
        // An empty string is a value of its own: the program gets "PATH=" and not the caller's
        // environment.
        const char *szEnvPath;
        int ret;
        const char *szOut;
    } rgCase[] = {
        {"/usr/bin/env", "/x:/y", 0, "PATH=/x:/y\n"},
        {"/usr/bin/env", "", 0, "PATH=\n"},
        // A bare name is looked up in the given value, not the caller's PATH.
        {"env", "/nowhere:/usr/bin", 0, "PATH=/nowhere:/usr/bin\n"},
        {"env", "/nowhere", -1, nullptr},
    };
    for (const auto &c : rgCase) {
        SCOPED_TRACE(std::string(c.szProg) + " " + c.szEnvPath);
        char *szOut = nullptr;
        OLIBPROCIO io = OLIBPROCIO_INIT;
        io.ppszStdout = &szOut;
        io.szEnvPath = c.szEnvPath;
        OLIBCErrSet(0);
        EXPECT_EQ(RunIO({c.szProg}, io), c.ret);
        if (c.szOut == nullptr) {
            EXPECT_EQ(szOut, nullptr);
            EXPECT_EQ(OLIBCErrGet(), 0x2A00u);
        } else {
            ASSERT_NE(szOut, nullptr);
            EXPECT_STREQ(szOut, c.szOut);
        }
        // In the case that finds no program this frees NULL, which does nothing.
        free(szOut);
    }
    // Without the choice the caller's environment is kept.
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    EXPECT_EQ(RunIO({"/usr/bin/env"}, io), 0);
    ASSERT_NE(szOut, nullptr);
    EXPECT_NE(std::string(szOut).find("ORVATEST_CALLER=secret\n"), std::string::npos);
    free(szOut);
}
