// The case runner (the test programs' main outside a root): this program is
// run again from inside the test's root, as by hand, over the disabled
// cases below, which only these tests ask for.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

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
    // A child that would outlive the case if the root were not torn down,
    // asleep in a stand-in program.
    FakeProgram sleeper;
    sleeper.sleepMs = 600000;
    InstallFakeProgram("/usr/orva/bin/held-here", sleeper);
    char *const args[] = {const_cast<char *>("/usr/orva/bin/held-here"), const_cast<char *>("--for-ever"), nullptr};
    if (fork() == 0) {
        execv(args[0], args);
        _exit(127);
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
    // Before the kill, the root's processes: the stand-in named with the
    // wait it sleeps in, its task's kernel stack (or why not).
    const size_t from = out.find("---- processes of DISABLED_RunnerCases.Hangs past its limit ----\n");
    const size_t to = out.find("---- end of the processes of DISABLED_RunnerCases.Hangs ----\n");
    ASSERT_LT(from, to) << out;
    EXPECT_LT(to, out.find("[  TIMEOUT ] DISABLED_RunnerCases.Hangs")) << out;
    std::vector<std::string> lines;
    for (size_t pos = from; pos < to;) {
        const size_t eol = out.find('\n', pos);
        lines.push_back(out.substr(pos, eol - pos));
        pos = eol + 1;
    }
    auto it = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return TextMatches("<any>pid <digits> (<digits> in the root) S /usr/orva/bin/held-here --for-ever", line);
    });
    ASSERT_NE(it, lines.end()) << out;
    ASSERT_LT(it + 2, lines.end()) << out;
    EXPECT_TRUE(TextMatches("<any>  task <digits> S waits in <any>nanosleep", it[1])) << it[1];
    EXPECT_TRUE(TextMatches("<any>    [<any>]<any>nanosleep<any>", it[2]) ||
                TextMatches("<any>    (kernel stack not readable: <any>)", it[2]))
        << it[2];
}
