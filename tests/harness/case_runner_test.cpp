// The case runner (the test programs' main outside a root): this program is
// run again from inside the test's root, as by hand, over the disabled
// cases below, which only these tests ask for.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "sandbox/harness.h"

using namespace orvatest;

TEST(DISABLED_RunnerCases, LeavesFilesBehind)
{
    WriteFile("/etc/runner-case-left", "x\n");
    WriteFile("/tmp/runner-case-left", "x\n");
    WriteFile("/.sandbox/runner-case-left", "x\n");
}

TEST(DISABLED_RunnerCases, SeesNothingLeft)
{
    EXPECT_FALSE(FileExists("/etc/runner-case-left"));
    EXPECT_FALSE(FileExists("/tmp/runner-case-left"));
    EXPECT_FALSE(FileExists("/.sandbox/runner-case-left"));
    EXPECT_EQ(getpid(), 2) << "below the root's own PID 1";
}

TEST(DISABLED_RunnerCases, Fails)
{
    FAIL() << "the planned failure";
}

TEST(DISABLED_RunnerCases, Hangs)
{
    // A child that would outlive the case if the root were not torn down.
    if (fork() == 0) {
        pause();
        _exit(0);
    }
    pause();
}

namespace {

// Runs this program as a case runner; its exit status and output.
int RunRunner(const std::string &filter, const std::vector<std::string> &extra, std::string *out,
              const char *szTimeout = "ORVA_CASE_TIMEOUT=120")
{
    char szSelf[4096];
    const ssize_t cb = readlink("/proc/self/exe", szSelf, sizeof(szSelf) - 1);
    szSelf[cb > 0 ? cb : 0] = '\0';
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "ORVA_SANDBOX", "-u", "ORVA_CASE_TIMES",
                                     szTimeout, szSelf, "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=" + filter};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const int ws = RunProgram(argv, out);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

}  // namespace

TEST(CaseRunner, EachCaseHasAFreshRoot)
{
    std::string out;
    EXPECT_EQ(RunRunner("DISABLED_RunnerCases.LeavesFilesBehind:DISABLED_RunnerCases.SeesNothingLeft", {}, &out), 0)
        << out;
    EXPECT_NE(out.find("\n2 passed, 0 failed\n"), std::string::npos) << out;
    EXPECT_FALSE(FileExists("/etc/runner-case-left")) << "the case's root is not this one";
}

TEST(CaseRunner, AShardShowsTheFailingCaseAndItsOutput)
{
    // Shard 0 of 2 deals cases 0 and 2 of the four: LeavesFilesBehind and Fails.
    std::string out;
    EXPECT_EQ(RunRunner("DISABLED_RunnerCases.*-*Hangs", {"--orva_shard=0/2"}, &out), 1) << out;
    EXPECT_NE(out.find("[       OK ] DISABLED_RunnerCases.LeavesFilesBehind ("), std::string::npos) << out;
    EXPECT_NE(out.find("[   FAILED ] DISABLED_RunnerCases.Fails (exit status 1, "), std::string::npos) << out;
    EXPECT_NE(out.find("---- output of DISABLED_RunnerCases.Fails ----\n"), std::string::npos) << out;
    EXPECT_NE(out.find("the planned failure"), std::string::npos) << out;
    EXPECT_EQ(out.find("SeesNothingLeft"), std::string::npos) << out;
    EXPECT_NE(out.find("\nfailed: DISABLED_RunnerCases.Fails\n1 passed, 1 failed\n"), std::string::npos) << out;
}

TEST(CaseRunner, AHungCaseIsKilledAndNamed)
{
    std::string out;
    const time_t start = time(nullptr);
    // Long enough for the next case to end in time on a busy machine.
    EXPECT_EQ(RunRunner("DISABLED_RunnerCases.Hangs:DISABLED_RunnerCases.SeesNothingLeft", {}, &out,
                        "ORVA_CASE_TIMEOUT=10"),
              1)
        << out;
    EXPECT_LT(time(nullptr) - start, 100) << "the case's child held the runner";
    EXPECT_NE(out.find("[  TIMEOUT ] DISABLED_RunnerCases.Hangs: killed after 10 s\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n1 passed, 1 failed\n"), std::string::npos) << out;
}
