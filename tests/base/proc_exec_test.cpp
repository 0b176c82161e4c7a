// Running programs: OLIBCProcExec, OLIBCProcExecv, OLIBCProcTimedExecWithEnv.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kProg[] = "/usr/bin/orvatest-prog";

FakeProgram Exits(int code)
{
    FakeProgram cfg;
    cfg.exitCode = code;
    return cfg;
}

// Nothing is left to reap: no zombie, no child still running.
void ExpectNoChildLeft()
{
    // Cleared so that ECHILD can only come from the call below.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Reads the caller's present SIGCHLD action without changing it.
struct sigaction ChildAction()
{
    struct sigaction sa;
    sigaction(SIGCHLD, nullptr, &sa);
    return sa;
}

// A failed ASSERT here leaves only this helper; the test calling it goes on.
void SetChildAction(void (*pfn)(int), int flags)
{
    struct sigaction sa = {};
    sa.sa_handler = pfn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ASSERT_EQ(sigaction(SIGCHLD, &sa, nullptr), 0);
}

// Does nothing: the tests only compare its address, to see that a handler of the caller's own is
// put back.
void NoteChild(int) {}

double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

TEST(ProcExec, ExitStatusSignalAndMissingProgram)
{
    struct Case {
        FakeProgram cfg;
        int expect;
        uint32_t code;  // recorded error; 0: none
    };
    FakeProgram killed;
    killed.signal = SIGTERM;
    // A nonzero exit status is a result and records no error; only death by a signal is a failure.
    // The killed program comes last because installing again at the same path keeps the signal.
    const Case cases[] = {{Exits(0), 0, 0}, {Exits(3), 3, 0}, {killed, -1, 0x2A00}};
    for (const Case &c : cases) {
        InstallFakeProgram(kProg, c.cfg);
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCProcExec(kProg, "a", nullptr, nullptr, nullptr), c.expect);
        EXPECT_EQ(OLIBCErrGet(), c.code);
        if (c.code != 0) {
            EXPECT_STREQ(OLIBCErrGetFile(), "proc_exec");
        }
    }
    // A program that cannot be executed is status 255, not a failure.
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCProcExec("/no/such/program", nullptr, nullptr, nullptr, nullptr), 255);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    ExpectNoChildLeft();
}

TEST(ProcExec, ArgumentsEndAtTheFirstNull)
{
    InstallFakeProgram(kProg);
    // The program's path becomes argv[0], and the four values follow it.
    EXPECT_EQ(OLIBCProcExec(kProg, "1", "2", "3", "4"), 0);
    EXPECT_EQ(OLIBCProcExec(kProg, nullptr, "2", nullptr, nullptr), 0);
    // "4" comes after a NULL and is dropped, although the slots before it are filled.
    EXPECT_EQ(OLIBCProcExec(kProg, "1", "2", nullptr, "4"), 0);
    std::vector<FakeCall> calls = FakeProgramCalls(kProg);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kProg, "1", "2", "3", "4"}));
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{kProg}));
    EXPECT_EQ(calls[2].argv, (std::vector<std::string>{kProg, "1", "2"}));
}

TEST(ProcExec, ChildHasOnlyPathNullDescriptorsNewSessionAndRoot)
{
    FakeProgram cfg;
    // All three are set in the caller below, so a record with PATH alone shows that the others
    // were not passed on.
    cfg.env = {"PATH", "HOME", "ORVA_TEST_VAR"};
    // The script looks at the program, its parent.
    cfg.script = "{ readlink /proc/$PPID/cwd /proc/$PPID/fd/0 /proc/$PPID/fd/1 /proc/$PPID/fd/2; "
                 "cut -d' ' -f6 /proc/$PPID/stat; } > /tmp/child.txt\n";
    InstallFakeProgram(kProg, cfg);
    setenv("PATH", "/bin:/usr/bin", 1);
    setenv("HOME", "/root", 1);
    setenv("ORVA_TEST_VAR", "x", 1);
    MkdirP("/tmp/work");
    // Makes the caller's directory differ from the "/" expected of the child.
    ASSERT_EQ(chdir("/tmp/work"), 0);
    EXPECT_EQ(OLIBCProcExec(kProg, nullptr, nullptr, nullptr, nullptr), 0);
    std::vector<FakeCall> calls = FakeProgramCalls(kProg);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].env, (std::map<std::string, std::string>{{"PATH", "/bin:/usr/bin"}}));
    // Directory, descriptors 0 to 2, then the session: not the caller's.
    std::string out = ReadFile("/tmp/child.txt");
    std::string sid = std::to_string(getsid(0));
    // "/" and its newline are 2 bytes and each "/dev/null" line is 10, so 2 + 3 * 10 = 32. What
    // follows is field 6 of the program's stat line, its session id.
    EXPECT_EQ(out.substr(0, 32), "/\n/dev/null\n/dev/null\n/dev/null\n");
    EXPECT_NE(out.substr(32), sid + "\n");

    // Without PATH the environment is empty.
    unsetenv("PATH");
    EXPECT_EQ(OLIBCProcExec(kProg, nullptr, nullptr, nullptr, nullptr), 0);
    // The record grows with each run, so the second run is entry 1.
    calls = FakeProgramCalls(kProg);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].env.empty());
}

TEST(ProcExec, ChildExitActionIsRestoredAndStatusKnown)
{
    InstallFakeProgram(kProg, Exits(3));
    // The no-child-wait flag, and an ignored action, would let the kernel
    // reap the child; both are lifted for the run and put back after.
    struct Case {
        void (*pfn)(int);
        int flags;
    } const cases[] = {{SIG_DFL, SA_NOCLDWAIT}, {NoteChild, SA_NOCLDWAIT | SA_RESTART}, {SIG_IGN, 0}};
    for (const Case &c : cases) {
        SetChildAction(c.pfn, c.flags);
        // Had the kernel reaped the child by itself, waiting for it would fail with ECHILD and the
        // status 3 would be lost.
        EXPECT_EQ(OLIBCProcExec(kProg, nullptr, nullptr, nullptr, nullptr), 3);
        struct sigaction sa = ChildAction();
        EXPECT_EQ(sa.sa_handler, c.pfn);
        // Only the two flags the cases set are compared, as the system may report others of its
        // own.
        EXPECT_EQ(sa.sa_flags & (SA_NOCLDWAIT | SA_RESTART), c.flags);

        char szProg[] = "/usr/bin/orvatest-prog";
        char *rgszArgv[] = {szProg, nullptr};
        EXPECT_EQ(OLIBCProcExecv(kProg, rgszArgv, 1), 3);
        EXPECT_EQ(ChildAction().sa_handler, c.pfn);
        // Each way of running a program changes the action for itself, so each is tried under the
        // same three settings.
        EXPECT_EQ(OLIBCProcTimedExecWithEnv(5, kProg, nullptr), 3);
        sa = ChildAction();
        EXPECT_EQ(sa.sa_handler, c.pfn);
        EXPECT_EQ(sa.sa_flags & (SA_NOCLDWAIT | SA_RESTART), c.flags);
        OLIBPROCIO io = OLIBPROCIO_INIT;
        EXPECT_EQ(OLIBCProcExecIO(kProg, rgszArgv, &io), 3);
        EXPECT_EQ(ChildAction().sa_handler, c.pfn);
    }
    // The last case leaves SIGCHLD ignored, under which the kernel reaps children itself; the
    // default is put back before looking for leftovers.
    SetChildAction(SIG_DFL, 0);
    ExpectNoChildLeft();
}

TEST(ProcExecv, WaitsOrLeavesTheChildToTheCaller)
{
    FakeProgram cfg = Exits(7);
    cfg.env = {"ORVA_TEST_VAR"};
    InstallFakeProgram(kProg, cfg);
    // Must reach the program: OLIBCProcExecv passes on the caller's environment, while
    // OLIBCProcExec keeps PATH alone.
    setenv("ORVA_TEST_VAR", "kept", 1);
    // Not the program's path: argv[0] reaches the program as the caller gave it.
    char szName[] = "orvatest";
    char szArg[] = "-x";
    char *rgszArgv[] = {szName, szArg, nullptr};
    EXPECT_EQ(OLIBCProcExecv(kProg, rgszArgv, 1), 7);
    // Without waiting, 0 only says that the program was started; its status 7 is for the caller to
    // collect.
    EXPECT_EQ(OLIBCProcExecv(kProg, rgszArgv, 0), 0);
    int status = 0;
    // Blocks until the child has ended, so its call is on record before the records are read
    // below.
    pid_t pid = wait(&status);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    std::vector<FakeCall> calls = FakeProgramCalls(kProg);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"orvatest", "-x"}));
    EXPECT_EQ(calls[0].env.at("ORVA_TEST_VAR"), "kept");
    // A program that cannot be executed is -1, waited for or not.
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCProcExecv("/no/such/program", rgszArgv, 1), -1);
    // A failed start is reported even when nobody waits, and the check for children below shows
    // that its process was reaped all the same.
    EXPECT_EQ(OLIBCProcExecv("/no/such/program", rgszArgv, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    ExpectNoChildLeft();
}

// No process to be had (a full process table) is a failure, not the status
// of a program that cannot be executed.
TEST(ProcExec, NoProcessIsAFailure)
{
    InstallFakeProgram(kProg);
    char szProg[] = "/usr/bin/orvatest-prog";
    char *rgszArgv[] = {szProg, nullptr};
    const std::function<int()> runners[] = {
        [] { return OLIBCProcExec(kProg, nullptr, nullptr, nullptr, nullptr); },
        [&] { return OLIBCProcExecv(kProg, rgszArgv, 1); },
        [] { return OLIBCProcTimedExecWithEnv(5, kProg, nullptr); },
        [&] { return OLIBCProcExecIO(kProg, rgszArgv, nullptr); },
    };
    for (size_t i = 0; i < std::size(runners); i++) {
        SCOPED_TRACE(i);
        // Makes fork fail with EAGAIN, set anew for each runner.
        FaultAdd(FK_OP_FORK, "", 1, EAGAIN);
        // For OLIBCProcExec and its like a 255 here would wrongly say that a child existed and
        // could not execute the program.
        EXPECT_EQ(runners[i](), -1);
    }
    EXPECT_TRUE(FakeProgramCalls(kProg).empty());
    ExpectNoChildLeft();
}

TEST(ProcTimedExec, ArgumentChecksForkNothing)
{
    InstallFakeProgram(kProg);
    // Each case has one bad argument and the others valid, so the logged condition names the check
    // that refused it.
    struct Case {
        unsigned long ulSec;
        const char *szProg;
        const char *szCond;
    } const cases[] = {
        {0, kProg, "0 < ulSecTimeout"},
        {1, nullptr, "((void *)0) != szfProg"},
        {1, "", "0 != *szfProg"},
    };
    for (const Case &c : cases) {
        // Taken per case, so that a message logged by an earlier case cannot satisfy this one.
        size_t mark = SyslogMark();
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCProcTimedExecWithEnv(c.ulSec, c.szProg, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_TRUE(SyslogHas(mark, std::string("proc_timed_exec_with_env:<digits> Invaild Argument (") + c.szCond +
                                        ")=[0]"));
    }
    EXPECT_TRUE(FakeProgramCalls(kProg).empty());
}

TEST(ProcTimedExec, ExitStatusSignalMissingProgramAndEnvironment)
{
    // (A reinstalled stand-in keeps its signal: the killed one has its own path.)
    FakeProgram killed;
    killed.signal = SIGKILL;
    InstallFakeProgram("/usr/bin/orvatest-killed", killed);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(5, "/usr/bin/orvatest-killed", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2A00u);
    // The error names the function that failed, here not "proc_exec".
    EXPECT_STREQ(OLIBCErrGetFile(), "proc_timed_exec_with_env");

    FakeProgram cfg = Exits(3);
    cfg.env = {"ORVA_TEST_VAR"};
    InstallFakeProgram(kProg, cfg);
    setenv("ORVA_TEST_VAR", "kept", 1);
    OLIBCErrSet(0);
    // The arguments are variadic and end at the NULL. The path is put before them as argv[0], so
    // "a" and "b" become entries 1 and 2.
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(5, kProg, "a", "b", nullptr), 3);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    std::vector<FakeCall> calls = FakeProgramCalls(kProg);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kProg, "a", "b"}));
    EXPECT_EQ(calls[0].env.at("ORVA_TEST_VAR"), "kept");

    // As with OLIBCProcExec, a missing program is status 255 with no error recorded;
    // OLIBCProcExecv gives -1 instead.
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(5, "/no/such/program", nullptr), 255);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    ExpectNoChildLeft();
}

TEST(ProcTimedExec, AtMostThirtyArguments)
{
    InstallFakeProgram(kProg);
    // 32 arguments are passed. The surplus is dropped without an error, and the program still runs
    // and gives its status.
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(5, kProg, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
                                        "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26",
                                        "27", "28", "29", "30", "31", "32", nullptr),
              0);
    std::vector<FakeCall> calls = FakeProgramCalls(kProg);
    ASSERT_EQ(calls.size(), 1u);
    // The path and 30 arguments make 31 entries, so the last index is 30 and "31" and "32" are
    // gone.
    ASSERT_EQ(calls[0].argv.size(), 31u);
    EXPECT_EQ(calls[0].argv[30], "30");
}

TEST(ProcTimedExec, ChildOutlivingItsTimeOutIsKilledAndReaped)
{
    FakeProgram cfg;
    // 20 seconds against a time-out of 1: a call that waited for the program's own end would miss
    // the upper bound below by far.
    cfg.sleepMs = 20000;
    InstallFakeProgram(kProg, cfg);
    auto t0 = std::chrono::steady_clock::now();
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(1, kProg, nullptr), -1);
    double sec = SecondsSince(t0);
    // The program gets its full second. The upper bound leaves 2 seconds for killing and reaping
    // it.
    EXPECT_GE(sec, 1.0);
    EXPECT_LT(sec, 3.0);
    EXPECT_EQ(OLIBCErrGet(), 0x2E00u);
    EXPECT_STREQ(OLIBCErrGetFile(), "proc_timed_exec_with_env");
    ExpectNoChildLeft();
    // The program did start: the time-out ended a run and did not prevent one.
    EXPECT_EQ(FakeProgramCalls(kProg).size(), 1u);
}

TEST(ProcTimedExec, ChildEndingInTheLastSecondIsNotTimedOut)
{
    FakeProgram cfg = Exits(4);
    // The program ends 0.6 seconds into a time-out of 1, so time counted in whole seconds must not
    // cut it short.
    cfg.sleepMs = 600;
    InstallFakeProgram(kProg, cfg);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(1, kProg, nullptr), 4);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    ExpectNoChildLeft();
}

TEST(ProcTimedExec, AnotherChildsExitDoesNotEndTheWait)
{
    // Ends after 50 ms while the program below runs for 400 ms, so its SIGCHLD arrives in the
    // middle of the wait.
    pid_t pidOther = fork();
    if (pidOther == 0) {
        usleep(50000);
        // _exit skips the exit handlers and buffered output the child has copied from the test
        // program.
        _exit(9);
    }
    ASSERT_GT(pidOther, 0);
    FakeProgram cfg = Exits(5);
    cfg.sleepMs = 400;
    InstallFakeProgram(kProg, cfg);
    // 5 is the program's own status; 9 would be the other child's.
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(5, kProg, nullptr), 5);
    // The other child is left for its own parent to reap.
    int status = 0;
    // Succeeds only if the run waited for its own pid: a wait for just any child would have taken
    // this status away.
    EXPECT_EQ(waitpid(pidOther, &status, 0), pidOther);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    ExpectNoChildLeft();
}

TEST(ProcTimedExec, NoSelfPipeFailsWithoutForking)
{
    InstallFakeProgram(kProg);
    // A handler and a flag that differ from the defaults, so that the checks below notice if the
    // failing call does not put them back.
    SetChildAction(NoteChild, SA_NOCLDWAIT);
    // No descriptor left to make the pipe with.
    int fdFree = dup(0);
    ASSERT_GE(fdFree, 0);
    close(fdFree);
    struct rlimit rlOld;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rlOld), 0);
    // dup gave the lowest free number, so every lower one is in use, and the limit allows only
    // numbers below it. If 0 to 4 are open, fdFree is 5 and a limit of 5 leaves none to give. The
    // hard limit stays, so the soft one can be raised again.
    struct rlimit rl = {static_cast<rlim_t>(fdFree), rlOld.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
    OLIBCErrSet(0);
    int ret = OLIBCProcTimedExecWithEnv(5, kProg, nullptr);
    // Restored before the checks, which need descriptors themselves to read files; the result
    // waits in ret.
    setrlimit(RLIMIT_NOFILE, &rlOld);
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2A00u);
    struct sigaction sa = ChildAction();
    EXPECT_EQ(sa.sa_handler, NoteChild);
    EXPECT_EQ(sa.sa_flags & SA_NOCLDWAIT, SA_NOCLDWAIT);
    EXPECT_TRUE(FakeProgramCalls(kProg).empty());
    // The pipe of a later run is made anew.
    SetChildAction(SIG_DFL, 0);
    // The failed attempt must leave nothing behind that stops a later run from making its pipe.
    EXPECT_EQ(OLIBCProcTimedExecWithEnv(5, kProg, nullptr), 0);
}
