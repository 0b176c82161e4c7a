// Processes found by name in the listing of "/bin/ps": OLIBCProcPs,
// OLIBCProcIsRunning, OLIBCProcIsProcAlive, OLIBCProcKill.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The appliance's ps lists a pid first on every line.
const char kList[] =
    "  PID USER       VSZ STAT COMMAND\n"
    "  101 root      2240 S    /usr/sbin/smbd -D\n"
    "  102 root      2240 S    /usr/sbin/smbd -D\n"
    "  103 root      1200 S    grep smbd\n"
    "  104 root      1200 S    /bin/grep 'smbd'\n"
    "  105 root      1900 S    /usr/sbin/nmbd\n"
    "  106 root      1900 S    /usr/bin/abc --opt\n";

// Gives the same listing to each call of ps. Tests that need the listing to change between calls
// fill outN by call number instead.
FakeProgram PsWith(const std::string &out)
{
    FakeProgram cfg;
    cfg.out = out;
    return cfg;
}

// Calls are counted from 0. A call that never happened gives an empty vector, so the comparison
// fails instead of reading past the end.
std::vector<std::string> PsArgs(unsigned call)
{
    std::vector<FakeCall> calls = FakeProgramCalls("/bin/ps");
    return call < calls.size() ? calls[call].argv : std::vector<std::string>{};
}

}  // namespace

TEST(ProcPs, CountsMatchingLinesAndStoresTheirPids)
{
    InstallFakeProgram("/bin/ps", PsWith(kList));
    struct Case {
        const char *szName;
        int cPids;
        int expect;
        std::vector<int32_t> pids;
    } const cases[] = {
        {"smbd", 8, 2, {101, 102}},
        {"smbd", 1, 2, {101}},       // more than the capacity: all counted
        {"mbd", 8, 5, {101, 102, 103, 104, 105}},  // a grep for "smbd" is none for "mbd"
        {"a.c", 8, 0, {}},           // plain text, not a pattern
        {"abc --opt", 8, 1, {106}},
        {"nothing", 8, 0, {}},
    };
    for (const Case &c : cases) {
        int32_t rgPids[8];
        for (int32_t &pid : rgPids) {
            // A value that no listing holds, so that slots the call must not touch can be told
            // from slots it filled.
            pid = -7;
        }
        EXPECT_EQ(OLIBCProcPs(c.szName, rgPids, c.cPids), c.expect) << c.szName;
        EXPECT_EQ(std::vector<int32_t>(rgPids, rgPids + c.pids.size()), c.pids) << c.szName;
        // The slot after the last expected pid must be untouched. For "smbd" with a capacity of 1
        // that is slot 1, although a second line matched. The longest row fills 5 of the 8 slots,
        // so the index stays in range.
        EXPECT_EQ(rgPids[c.pids.size()], -7) << c.szName;
    }
    // A null array is allowed with a capacity of 0, which makes the call a plain count.
    EXPECT_EQ(OLIBCProcPs("smbd", nullptr, 0), 2);
    EXPECT_EQ(PsArgs(0), (std::vector<std::string>{"/bin/ps", "-Iwww"}));
}

TEST(ProcPs, LongLinesAndLinesWithoutAPid)
{
    // The name stands behind more than 3000 characters, so a reader with a short line buffer would
    // miss it or lose the pid at the start of the line.
    std::string longLine = "  321 root S /usr/bin/worker " + std::string(3000, 'x') + " --name=target\n";
    InstallFakeProgram("/bin/ps", PsWith(longLine + "    target without pid\n  77 target"));
    int32_t rgPids[4] = {};
    // The second line has no pid and the last one has no newline, yet both count as matches.
    EXPECT_EQ(OLIBCProcPs("target", rgPids, 4), 3);
    EXPECT_EQ(rgPids[0], 321);
    // The line without a pid takes up a slot with 0, which keeps the array in step with the count.
    // For kill, 0 would mean the caller's own process group, so such a slot is no target.
    EXPECT_EQ(rgPids[1], 0);
    EXPECT_EQ(rgPids[2], 77);
}

TEST(ProcPs, BadArgumentsAndNoListing)
{
    InstallFakeProgram("/bin/ps", PsWith(kList));
    int32_t rgPids[4];
    struct Case {
        const char *szName;
        int32_t *pPids;
        int cPids;
    } const cases[] = {{nullptr, rgPids, 4}, {"", rgPids, 4}, {"smbd", nullptr, 4}, {"smbd", rgPids, -1}};
    // The array may be null only when the capacity is 0; here it is 4. An empty name is refused
    // because it is contained in every line.
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCProcPs(c.szName, c.pPids, c.cPids), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    // An empty name would match every process: nothing is killed.
    EXPECT_EQ(OLIBCProcKill("", 1), -1);
    // This call answers a bad name with 0, as if nothing were running, where OLIBCProcPs and
    // OLIBCProcKill return -1.
    EXPECT_EQ(OLIBCProcIsProcAlive(nullptr), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCProcKill(nullptr, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The arguments are checked before any program is started, so ps has not run once up to here.
    EXPECT_TRUE(FakeProgramCalls("/bin/ps").empty());

    // A listing that cannot be had: no memory for the output.
    OLIBCErrSet(0);
    // The result is kept in a variable and the fault is cleared before the checks, so that it
    // cannot hit memory that the test framework asks for.
    int id = FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM, 0);
    int ret = OLIBCProcPs("smbd", rgPids, 4);
    FaultClearAll();
    (void)id;
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
}

TEST(ProcPs, IsRunningAndIsProcAlive)
{
    InstallFakeProgram("/bin/ps", PsWith(kList));
    EXPECT_EQ(OLIBCProcIsRunning("nmbd"), 1);
    // This call lists with "-I" alone, while OLIBCProcPs asks for "-Iwww".
    EXPECT_EQ(PsArgs(0), (std::vector<std::string>{"/bin/ps", "-I"}));
    EXPECT_EQ(OLIBCProcIsRunning("smbd"), 1);
    EXPECT_EQ(OLIBCProcIsRunning("httpd"), 0);
    EXPECT_EQ(OLIBCProcIsProcAlive("nmbd"), 1);
    EXPECT_EQ(OLIBCProcIsProcAlive("httpd"), 0);

    // Only lines of a grep hold the name: not running.
    InstallFakeProgram("/bin/ps", PsWith("  9 root S grep smbd\n 10 root S /usr/bin/pgrep smbd\n"));
    // The path "/usr/bin/pgrep smbd" contains the text "grep smbd", so it is passed over just like
    // the plain grep.
    EXPECT_EQ(OLIBCProcIsRunning("smbd"), 0);
    EXPECT_EQ(OLIBCProcIsProcAlive("smbd"), 0);
    // A grep line is passed over only when it searches for the name asked for. These lines search
    // for "smbd", so they still count for "root".
    EXPECT_EQ(OLIBCProcIsProcAlive("root"), 1);
}

TEST(ProcPs, NamesNeverReachAShell)
{
    // The quote at the start would end a single-quoted shell argument, and what follows would then
    // run as commands.
    const std::string name = "x'; touch /tmp/pwned; $(touch /tmp/pwned2) `id` \"q\" | cat";
    // The fake shell records its calls, so a command line passed through system or popen would
    // show up in the check below.
    InstallFakeProgram("/bin/sh");
    InstallFakeProgram("/bin/ps", PsWith("  55 root S /usr/bin/tool " + name + "\n  56 root S other\n"));
    int32_t rgPids[4] = {};
    EXPECT_EQ(OLIBCProcPs(name.c_str(), rgPids, 4), 1);
    EXPECT_EQ(rgPids[0], 55);
    EXPECT_EQ(OLIBCProcIsRunning(name.c_str()), 1);
    EXPECT_EQ(OLIBCProcIsProcAlive(name.c_str()), 1);
    EXPECT_TRUE(FakeProgramCalls("/bin/sh").empty());
    // One listing for each of the three calls above.
    EXPECT_EQ(FakeProgramCalls("/bin/ps").size(), 3u);
    EXPECT_FALSE(FileExists("/tmp/pwned"));
    EXPECT_FALSE(FileExists("/tmp/pwned2"));
    // No listing file is left (or made) in "/tmp".
    DIR *pDir = opendir("/tmp");
    ASSERT_NE(pDir, nullptr);
    while (struct dirent *pEnt = readdir(pDir)) {
        // rfind with position 0 can only match at the start, so a result of 0 means that the name
        // begins with this prefix.
        EXPECT_NE(std::string(pEnt->d_name).rfind("tempOLIBCPs", 0), 0u) << pEnt->d_name;
    }
    closedir(pDir);
}

TEST(ProcPs, KillTermsThenKillsWhatIsLeft)
{
    // One child ends on SIGTERM, the other ignores it.
    pid_t pidTerm = fork();
    if (pidTerm == 0) {
        pause();
        _exit(0);
    }
    // The pipe tells the parent when the second child is ready. Without it SIGTERM could arrive
    // before the child ignores it, and the child would end on the wrong signal.
    int rgfdReady[2];
    ASSERT_EQ(pipe(rgfdReady), 0);
    pid_t pidStubborn = fork();
    if (pidStubborn == 0) {
        // The signal must be ignored before the byte is written, as the parent goes on as soon as
        // it has read it.
        signal(SIGTERM, SIG_IGN);
        (void)!write(rgfdReady[1], "r", 1);
        pause();
        _exit(0);
    }
    ASSERT_GT(pidTerm, 0);
    ASSERT_GT(pidStubborn, 0);
    // The second child ignores SIGTERM from here on.
    char ch = 0;
    ASSERT_EQ(read(rgfdReady[0], &ch, 1), 1);
    close(rgfdReady[0]);
    close(rgfdReady[1]);
    const std::string lineTerm = "  " + std::to_string(pidTerm) + " root S orvatestd\n";
    const std::string lineStubborn = "  " + std::to_string(pidStubborn) + " root S orvatestd -s\n";
    FakeProgram cfg;
    // The first listing shows both children and a grep line with pid 1, which must not be
    // signalled. The second shows only the child that is left, as a real ps would after SIGTERM.
    cfg.outN[1] = lineTerm + lineStubborn + "  1 root S grep orvatestd\n";
    cfg.outN[2] = lineStubborn;
    InstallFakeProgram("/bin/ps", cfg);

    // The result 2 matches the first listing; the second, taken after SIGTERM, holds only one
    // process.
    EXPECT_EQ(OLIBCProcKill("orvatestd", 0), 2);
    int status = 0;
    ASSERT_EQ(waitpid(pidTerm, &status, 0), pidTerm);
    // The wait status names the signal that ended the child, which proves that SIGTERM came first
    // and SIGKILL went only to the process still listed.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_EQ(waitpid(pidStubborn, &status, 0), pidStubborn);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(FakeProgramCalls("/bin/ps").size(), 2u);
}

TEST(ProcPs, ForcedKillSendsSigkillAtOnce)
{
    pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    FakeProgram cfg;
    cfg.outN[1] = "  " + std::to_string(pid) + " root S orvatestd\n";
    // Any further listing is empty, as the process is gone after the first signal.
    cfg.outN[2] = "";
    InstallFakeProgram("/bin/ps", cfg);
    EXPECT_EQ(OLIBCProcKill("orvatestd", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // This child does not ignore SIGTERM, so if that had been sent first, the status would name it
    // instead of SIGKILL.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}
