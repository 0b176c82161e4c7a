// Self-tests of the appliance root: each would fail if the harness were wrong.
#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Tests the test environment itself: the private root, its system log, the injected kernel faults,
// the fake programs and the time limit of RunProgram. A typical case sets up a file, fault or
// program, runs code in this process or a child, and then reads back both the result and what was
// recorded. Log checks take a mark before the message is sent, and faults are added before the
// call they should hit, since both work from that moment on. The helper below turns a wait status
// into an exit code, with -1 for a program ended by a signal.
int Status(int ws)
{
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

}  // namespace

// The root this test runs in stands for the host: a nested root writes
// /etc/orvainfo.conf and the file seen here is left untouched.
TEST(ApplianceRoot, WritesStayInTheRoot)
{
    WriteFile("/etc/orvainfo.conf", "unique=\"outer\"\n");
    int ws = RunProgram({ORVA_SANDBOX_RUNNER, "--", "/bin/sh", "-c",
                         "echo 'unique=\"inner\"' > /etc/orvainfo.conf && touch /etc/inner-only && "
                         "grep -q inner /etc/orvainfo.conf"});
    EXPECT_EQ(Status(ws), 0);
    // Both halves count: the inner shell saw its own text, since its grep succeeded, and the outer
    // file kept the old one.
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "unique=\"outer\"\n");
    EXPECT_FALSE(FileExists("/etc/inner-only"));
}

TEST(ApplianceRoot, FreshTmpAndLogFolders)
{
    // Only the project's own folders (bound in when they live under /tmp) may be there.
    auto allowed = [](const char *szDir, const std::string &name) {
        for (const std::string &project : {std::string(ORVA_SOURCE_DIR), std::string(ORVA_BINARY_DIR)}) {
            // The 2 stands for the two slashes: for "/tmp" and "src", 4 + 3 + 2 = 9 characters,
            // the length of "/tmp/src/". The closing slash keeps a folder "sr" from matching a
            // project in "/tmp/src".
            if (project.compare(0, strlen(szDir) + name.size() + 2, std::string(szDir) + "/" + name + "/") == 0 ||
                project == std::string(szDir) + "/" + name) {
                return true;
            }
        }
        return false;
    };
    for (const char *szDir : {"/tmp", "/var/run", "/var/log"}) {
        std::string out;
        // The -A option lists hidden names too, but not "." and "..".
        RunProgram({"/bin/ls", "-A", szDir}, &out);
        size_t pos = 0;
        while (pos < out.size()) {
            size_t eol = out.find('\n', pos);
            std::string name = out.substr(pos, eol - pos);
            pos = eol + 1;
            EXPECT_TRUE(allowed(szDir, name)) << szDir << "/" << name;
        }
    }
    EXPECT_EQ(FileMode("/tmp"), 01777u);
}

namespace {

// Binds the project's folders read-only at their paths below prefix, as the
// root binds a checkout that lies below "/tmp".
void BindProjectBelow(const std::string &prefix)
{
    const std::string src = ORVA_SOURCE_DIR, bin = ORVA_BINARY_DIR;
    std::vector<std::string> dirs = {src};
    // A build folder inside the source tree already comes with the source's bind. The added slash
    // keeps a sibling such as "/a/src-build" from passing as part of "/a/src".
    if (bin.compare(0, src.size() + 1, src + "/") != 0) {
        dirs.push_back(bin);
    }
    for (const std::string &dir : dirs) {
        MkdirP(prefix + dir);
        // MS_REC brings along mounts that lie below the folder. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(0, mount(dir.c_str(), (prefix + dir).c_str(), nullptr, MS_BIND | MS_REC, nullptr))
            << dir << ": " << strerror(errno);
        // Linux does not apply the read-only flag when a bind is first made, so a second call has
        // to remount it.
        ASSERT_EQ(0, mount(nullptr, (prefix + dir).c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr))
            << dir << ": " << strerror(errno);
    }
}

}  // namespace

// What a case wrote: its changes of "/" (the upper layer) and its files in
// the root's own "/tmp" and "/run"; a host folder bound below "/tmp" is not.
TEST(ApplianceRoot, FilesTheCaseWroteLeaveBoundFoldersOut)
{
    WriteFile("/etc/written-here", "x");
    WriteFile("/tmp/a/b", "x");
    WriteFile("/run/c", "x");
    BindProjectBelow("/tmp/clone");
    ASSERT_TRUE(FileExists(std::string("/tmp/clone") + ORVA_SOURCE_DIR + "/CMakeLists.txt"));
    std::vector<std::string> files = FilesTheCaseWrote();
    // A change to "/etc" is reported under the upper layer's path, while files in "/tmp" and
    // "/run" keep their own.
    for (const std::string &want : {std::string(kUpperLayer) + "/etc/written-here", std::string("/tmp/a/b"),
                                    std::string("/run/c")}) {
        EXPECT_NE(files.end(), std::find(files.begin(), files.end(), want)) << want;
    }
    for (const std::string &f : files) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_NE(0u, f.rfind("/tmp/clone/", 0)) << f;
    }
}

// A checkout cloned below "/tmp" lies inside every root: an encryption case
// started from there checks what its root wrote for secrets, not the
// checkout (whose build tree is large and whose fuzz seeds hold the cases'
// passphrases), and passes in its usual time.
TEST(CheckoutBelowTmp, EncryptionCasePasses)
{
    const std::string clone = "/tmp/clone";
    BindProjectBelow(clone);
    std::string out;
    // The case runs in this root (ORVA_SANDBOX is set), from the clone.
    const int ws = RunProgram({"/usr/bin/timeout", "-s", "KILL", "90", clone + ORVA_TEST_SHARESET_TESTS,
                               "--gtest_filter=KeyFile.HashedKeyHoldsHashUnderNameHash"},
                              &out);
    EXPECT_EQ(Status(ws), 0) << out;
    // The exit code is not enough, since a filter that matches no test can also end with 0; the
    // text shows that one really ran.
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test.")) << out;
}

TEST(ApplianceRoot, SyslogFromAChildProcess)
{
    // Taken before the fork, so the child's line cannot fall ahead of the mark.
    size_t mark = SyslogMark();
    pid_t pid = fork();
    if (pid == 0) {
        syslog(LOG_ERR, "%s:%d child %d says hi\n", "harness_test", __LINE__, 42);
        _exit(0);
    }
    // The child has logged by the time it ends, so waiting for it keeps the check below from
    // running too early.
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(SyslogHas(mark, "harness_test:<digits> child 42 says hi"));
    // Lines before the mark are not returned.
    size_t later = SyslogMark();
    EXPECT_TRUE(SyslogTextsSince(later).empty());
}

TEST(ApplianceRoot, SyslogFromAnotherProgram)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(Status(RunProgram({"/usr/bin/logger", "-p", "user.err", "from logger"})), 0);
    EXPECT_TRUE(SyslogHas(mark, "from logger"));
}

TEST(ApplianceRoot, TextMatchesLinePlaceholder)
{
    EXPECT_TRUE(TextMatches("a:<digits> b", "a:123 b"));
    // The placeholder needs at least one digit, and the case after it shows that the pattern must
    // cover the text to its end.
    EXPECT_FALSE(TextMatches("a:<digits> b", "a: b"));
    EXPECT_FALSE(TextMatches("a:<digits> b", "a:12 bc"));
    EXPECT_TRUE(TextMatches("x<any>z", "x12z"));
}

TEST(FakeKernel, InjectedFsyncFailureSeenByTheCode)
{
    int id = FaultAdd(FK_OP_FSYNC, "/tmp/err.log", 1, EIO);
    EXPECT_EQ(OLIBCErrLogSet("/tmp/err.log", "text"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0B00u);
    EXPECT_EQ(FaultHits(id), 1u);
    // Only the first call fails.
    EXPECT_EQ(OLIBCErrLogSet("/tmp/err.log", "again"), 0);
}

TEST(FakeKernel, FaultsReachChildPrograms)
{
    FaultAdd(FK_OP_WRITE, "/tmp/out", 1, ENOSPC, 0);
    EXPECT_NE(Status(RunProgram({"/bin/sh", "-c", "echo hi > /tmp/out"})), 0);
    // With the fault gone the same command works, which ties the earlier failure to the fault and
    // not to the path or the shell.
    FaultClearAll();
    EXPECT_EQ(Status(RunProgram({"/bin/sh", "-c", "echo hi > /tmp/out"})), 0);
    EXPECT_EQ(ReadFile("/tmp/out"), "hi\n");
}

TEST(FakeKernel, TruncateAndRemoveFaults)
{
    WriteFile("/tmp/t", "abc");
    // The last argument lets the fault hit two calls: truncate by path, and ftruncate on a
    // descriptor that leads back to the same file.
    FaultAdd(FK_OP_TRUNCATE, "/tmp/t", 1, EIO, 2);
    errno = 0;
    EXPECT_EQ(truncate("/tmp/t", 0), -1);
    EXPECT_EQ(errno, EIO);
    const int fd = open("/tmp/t", O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, 0), -1);
    close(fd);
    FaultAdd(FK_OP_UNLINK, "/tmp/t", 1, EIO);
    // For a regular file remove goes through unlink, so the unlink fault reaches it. The contents
    // survive this and both failed truncations.
    EXPECT_EQ(remove("/tmp/t"), -1);
    EXPECT_EQ(ReadFile("/tmp/t"), "abc");
    EXPECT_EQ(remove("/tmp/t"), 0);
}

TEST(FakeKernel, MallocFault)
{
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    OLIBMRESULT *p = OLIBCMResultAlloc();
    // Cleared before the expectations, which may allocate memory themselves.
    FaultClearAll();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
}

TEST(FakeProgram, RecordsArgumentsEnvironmentAndInput)
{
    FakeProgram cfg;
    cfg.out = "hello\n";
    cfg.exitCode = 3;
    cfg.env = {"ORVA_PASS", "UNSET_ONE"};
    InstallFakeProgram("/usr/sbin/fake-tool", cfg);
    setenv("ORVA_PASS", "s3cr$t", 1);
    std::string out;
    // The shell sees a backslash before the dollar sign, so it passes "$(x);" on as plain text
    // instead of running x. A pipeline ends with the status of its last command, here the fake
    // tool's 3.
    int ws = RunProgram({"/bin/sh", "-c", "printf 'in\\n' | /usr/sbin/fake-tool -a 'two words' \"\\$(x);\""}, &out);
    EXPECT_EQ(Status(ws), 3);
    EXPECT_EQ(out, "hello\n");
    std::vector<FakeCall> calls = FakeProgramCalls("/usr/sbin/fake-tool");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/sbin/fake-tool", "-a", "two words", "$(x);"}));
    EXPECT_EQ(calls[0].env.at("ORVA_PASS"), "s3cr$t");
    // A variable that was asked for but not set is missing from the record, not stored as empty.
    EXPECT_EQ(calls[0].env.count("UNSET_ONE"), 0u);
    EXPECT_TRUE(calls[0].hasStdin);
    EXPECT_EQ(calls[0].stdinData, "in\n");
}

TEST(FakeProgram, AnswersByCallNumberAndFindsMergedUsrPaths)
{
    FakeProgram cfg;
    cfg.out = "later\n";
    // Calls are numbered from 1. The first prints its own text and ends with the default 0; the
    // second falls back to the general text and ends with 9.
    cfg.outN[1] = "first\n";
    cfg.exitN[2] = 9;
    InstallFakeProgram("/bin/fake-ps", cfg);
    std::string out;
    EXPECT_EQ(Status(RunProgram({"/bin/fake-ps"}, &out)), 0);
    EXPECT_EQ(out, "first\n");
    EXPECT_EQ(Status(RunProgram({"/bin/fake-ps", "x"}, &out)), 9);
    EXPECT_EQ(out, "later\n");
    EXPECT_EQ(FakeProgramCalls("/bin/fake-ps").size(), 2u);
}

TEST(FakeProgram, InstallingAgainForgetsTheEarlierSetUp)
{
    FakeProgram first;
    first.script = "exit 7\n";
    first.signal = 15;
    InstallFakeProgram("/usr/sbin/fake-again", first);
    RunProgram({"/usr/sbin/fake-again"});
    FakeProgram second;
    second.out = "plain\n";
    InstallFakeProgram("/usr/sbin/fake-again", second);
    std::string out;
    EXPECT_EQ(Status(RunProgram({"/usr/sbin/fake-again"}, &out)), 0);
    EXPECT_EQ(out, "plain\n");
    // The record of calls starts afresh too: the program ran twice in all, but only the run after
    // the second install is listed.
    EXPECT_EQ(FakeProgramCalls("/usr/sbin/fake-again").size(), 1u);
}

TEST(ApplianceRoot, RunProgramPastItsLimitFailsNamingIt)
{
    const struct {
        const char *szScript;
        const char *szFailure;
        const char *szOut;
    } cases[] = {
        {"/bin/sleep 600 & echo $! >/tmp/helper.pid; echo started; exec /bin/sleep 601",
         "RunProgram: /bin/sh -c /bin/sleep 600 & echo $! >/tmp/helper.pid; echo started; exec /bin/sleep 601 had not "
         "ended after 3 s; killed",
         "started\n"},
        // Ended, a helper of its own holding its output.
        {"/bin/sleep 600 & echo $! >/tmp/helper.pid",
         "RunProgram: /bin/sh -c /bin/sleep 600 & echo $! >/tmp/helper.pid ended, but what it started holds its "
         "output, after 3 s; killed",
         ""},
    };
    for (const auto &c : cases) {
        // Removes the process number of the previous round, so that the check below cannot look at
        // the wrong helper.
        unlink("/tmp/helper.pid");
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        // The first script is still running after 3 seconds; the second has ended, but its
        // background sleep keeps the output pipe open. Both must be reported as failures, and the
        // macro passes only if that failure is raised with this text.
        EXPECT_NONFATAL_FAILURE(RunProgram({"/bin/sh", "-c", c.szScript}, &out, 3), c.szFailure);
        // Well below the 600 seconds of the sleeps, so returning in time means that nothing waited
        // for them.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.szScript;
        EXPECT_EQ(c.szOut, out) << c.szScript;
        // The helper went with the program: gone, or a zombie left to the root's PID 1.
        const std::string stat = "/proc/" + std::to_string(atoi(ReadFile("/tmp/helper.pid").c_str())) + "/stat";
        char state = '?';
        // Polls up to 500 times with 10 ms between tries, about 5 seconds, because a killed
        // process may take a moment to disappear.
        for (int i = 0; i < 500 && state != '\0' && state != 'Z'; i++) {
            std::string text;
            char buf[512];
            const int fd = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t cb = fd >= 0 ? read(fd, buf, sizeof(buf)) : -1;
            if (fd >= 0) {
                close(fd);
            }
            text.assign(buf, cb > 0 ? static_cast<size_t>(cb) : 0);
            // The name in parentheses may itself hold spaces or brackets, so the last ')' is used.
            // In "123 (sleep) S 1" it is at 10 and the state letter at 12. An unreadable file
            // gives '\0', meaning gone.
            const size_t paren = text.rfind(')');
            state = paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '\0';
            if (state != '\0' && state != 'Z') {
                usleep(10000);
            }
        }
        EXPECT_TRUE(state == '\0' || state == 'Z') << c.szScript << ": the helper is in state " << state;
    }
}
