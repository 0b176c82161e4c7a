// OLIBCProcExecIO: programs run without a shell with their standard input
// fed and their standard output collected.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Runs argv with io; the result, and the collected output when asked.
int RunIO(std::vector<std::string> argv, OLIBPROCIO &io)
{
    // These point into argv's strings, which is this function's own copy and outlives the call.
    std::vector<char *> rgsz;
    for (std::string &s : argv) {
        rgsz.push_back(s.data());
    }
    rgsz.push_back(nullptr);
    return OLIBCProcExecIO(rgsz[0], rgsz.data(), &io);
}

// Bytes that show lost, repeated or swapped blocks. i * 7 alone repeats every 256 bytes, so i /
// 4096 shifts each 4096-byte block by one: byte 0 is 0, byte 4096 is (28672 + 1) & 0xFF = 1. The
// whole repeats after 1 MiB. It holds NUL bytes, so its length must always go with it.
std::string Pattern(size_t cb)
{
    std::string s(cb, '\0');
    for (size_t i = 0; i < cb; i++) {
        s[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    }
    return s;
}

// Passes only when the caller has no child at all: a running one would give 0 here, a zombie its
// pid.
void ExpectNoChildLeft()
{
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace

TEST(ProcExecIO, FeedsInputAndCollectsOutputOfAnySize)
{
    // Larger than any pipe buffer both ways: neither side may stall.
    for (size_t cb : {size_t(0), size_t(1), size_t(3 << 20)}) {
        std::string data = Pattern(cb);
        // Neither start value is a valid result, so the call has to set both, also when the
        // program writes nothing.
        char *szOut = reinterpret_cast<char *>(1);
        size_t cbOut = 99;
        OLIBPROCIO io = OLIBPROCIO_INIT;
        io.pvStdin = data.data();
        io.cbStdin = data.size();
        io.ppszStdout = &szOut;
        io.pcbStdout = &cbOut;
        ASSERT_EQ(RunIO({"/bin/cat"}, io), 0) << cb;
        ASSERT_NE(szOut, nullptr);
        EXPECT_EQ(cbOut, cb);
        // The text ends in a NUL that cbOut does not count; for no output at all that NUL is the
        // whole buffer.
        EXPECT_EQ(szOut[cbOut], '\0');
        // Compared with its length, since the data has NUL bytes within. A plain EXPECT_EQ would
        // print up to 3 MiB on a mismatch.
        EXPECT_TRUE(std::string(szOut, cbOut) == data) << cb;
        free(szOut);
    }
    ExpectNoChildLeft();
}

TEST(ProcExecIO, ProgramThatStopsReadingDoesNotEndTheCaller)
{
    FakeProgram cfg;
    cfg.noStdin = true;
    cfg.exitCode = 2;
    cfg.out = "early\n";
    InstallFakeProgram("/usr/bin/orvatest-noread", cfg);
    // 1 MiB is more than a pipe holds by default, so feeding it cannot finish while nobody reads.
    // Once the read end is gone, a write raises SIGPIPE, whose default action would end this test
    // program.
    std::string data = Pattern(1 << 20);
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.pvStdin = data.data();
    io.cbStdin = data.size();
    io.ppszStdout = &szOut;
    EXPECT_EQ(RunIO({"/usr/bin/orvatest-noread"}, io), 2);
    ASSERT_NE(szOut, nullptr);
    EXPECT_STREQ(szOut, "early\n");
    free(szOut);
    // The caller's SIGPIPE action is its own again.
    struct sigaction sa;
    // With no new action given, sigaction only reports the present one.
    sigaction(SIGPIPE, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

TEST(ProcExecIO, OutputIntoAFile)
{
    // Under this umask a file created with mode 0644 would come out as 0600, so the check below
    // fails if the mode is left to the umask.
    umask(077);
    OLIBPROCIO io = OLIBPROCIO_INIT;
    std::string data = "line 1\nline 2\n";
    io.pvStdin = data.data();
    io.cbStdin = data.size();
    io.szStdoutFile = "/tmp/out.txt";
    // A new file is 0644 whatever the umask.
    EXPECT_EQ(RunIO({"/bin/cat"}, io), 0);
    EXPECT_EQ(ReadFile("/tmp/out.txt"), data);
    EXPECT_EQ(FileMode("/tmp/out.txt"), 0644u);
    // An existing one is emptied and keeps its mode.
    WriteFile("/tmp/secret.txt", "a much longer old content than the new\n", 0600);
    io.szStdoutFile = "/tmp/secret.txt";
    data = "new\n";
    // The assignment may move or shorten the string's buffer, so pointer and size are both taken
    // again.
    io.pvStdin = data.data();
    io.cbStdin = data.size();
    EXPECT_EQ(RunIO({"/bin/cat"}, io), 0);
    // The old content was longer: without emptying the file first, its tail would follow "new".
    EXPECT_EQ(ReadFile("/tmp/secret.txt"), "new\n");
    EXPECT_EQ(FileMode("/tmp/secret.txt"), 0600u);

    // A file that cannot be made starts nothing.
    InstallFakeProgram("/usr/bin/orvatest-prog");
    io.szStdoutFile = "/no/such/dir/out.txt";
    OLIBCErrSet(0);
    EXPECT_EQ(RunIO({"/usr/bin/orvatest-prog"}, io), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    // The output file is opened before anything is run, so the failure leaves no call on record.
    EXPECT_TRUE(FakeProgramCalls("/usr/bin/orvatest-prog").empty());
}

TEST(ProcExecIO, PassedDescriptorsStayTheCallers)
{
    WriteFile("/tmp/in.txt", "from a descriptor\n");
    int fdIn = open("/tmp/in.txt", O_RDONLY);
    int fdOut = open("/tmp/out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fdIn, 0);
    ASSERT_GE(fdOut, 0);
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.fdStdin = fdIn;
    io.fdStdout = fdOut;
    EXPECT_EQ(RunIO({"/bin/cat"}, io), 0);
    EXPECT_EQ(ReadFile("/tmp/out.txt"), "from a descriptor\n");
    // Still open: writing goes on after the program's output.
    EXPECT_EQ(write(fdOut, "more\n", 5), 5);
    // Both closes succeed only if the call left the descriptors open.
    EXPECT_EQ(close(fdIn), 0);
    EXPECT_EQ(close(fdOut), 0);
    EXPECT_EQ(ReadFile("/tmp/out.txt"), "from a descriptor\nmore\n");

    // The caller's own standard descriptors can be passed crosswise.
    int fdSaved0 = dup(0);
    // Both are replaced below, and gtest prints to 1, so copies are kept to restore them.
    int fdSaved1 = dup(1);
    int rgfd[2];
    ASSERT_EQ(pipe(rgfd), 0);
    ASSERT_EQ(dup2(rgfd[1], 0), 0);  // 0 is a write end now
    int fdFile = open("/tmp/in.txt", O_RDONLY);
    ASSERT_EQ(dup2(fdFile, 1), 1);   // 1 reads the file
    // Each descriptor is the source for the other's place. Copying 1 onto 0 and then 0 onto 1
    // would lose the pipe's write end, so the child set-up must keep one of them aside.
    io.fdStdin = 1;
    io.fdStdout = 0;
    int ret = RunIO({"/bin/cat"}, io);
    // Put back before any check, so that a failure message goes to the real output and not to a
    // descriptor opened for reading. That is why the result is held in ret.
    dup2(fdSaved0, 0);
    dup2(fdSaved1, 1);
    // With 0 restored this is the caller's last write end. Were it open, the read below would
    // block if the program had written nothing.
    close(rgfd[1]);
    EXPECT_EQ(ret, 0);
    char szBuf[64] = {};
    // "from a descriptor" and its newline are 18 bytes; the one byte held back keeps szBuf
    // terminated.
    EXPECT_EQ(read(rgfd[0], szBuf, sizeof(szBuf) - 1), 18);
    EXPECT_STREQ(szBuf, "from a descriptor\n");
    close(rgfd[0]);
    close(fdFile);
    close(fdSaved0);
    close(fdSaved1);
}

TEST(ProcExecIO, ChildSetUpAndNoShell)
{
    // Held during the run, so that the script's count of descriptors linked to a lock_ name shows
    // whether the child inherits the lock's: 0 is expected.
    ASSERT_EQ(OLIBCFileLock(0x806, 0), 0);
    MkdirP("/tmp/work");
    // The script's pwd must print "/" and not this directory.
    ASSERT_EQ(chdir("/tmp/work"), 0);
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    // The arguments reach the program as they are.
    EXPECT_EQ(RunIO({"/bin/sh", "-c",
                   "echo \"$1\"; pwd; readlink /proc/$$/fd/0 /proc/$$/fd/2; ls -l /proc/$$/fd | grep -c lock_; "
                   "echo \"$0\"",
                   "zero; $(touch /tmp/pwned)", "it's \"$HOME\" `id`"},
                  io),
              0);
    ASSERT_NE(szOut, nullptr);
    // One line per command, in the script's order. grep exits with 1 when it counts 0, but the
    // last echo makes the script's status 0.
    EXPECT_STREQ(szOut, "it's \"$HOME\" `id`\n/\n/dev/null\n/dev/null\n0\nzero; $(touch /tmp/pwned)\n");
    // The file would exist if a shell had expanded the argument on the way.
    EXPECT_FALSE(FileExists("/tmp/pwned"));
    free(szOut);
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
}

TEST(ProcExecIO, StatusFailuresAndArguments)
{
    FakeProgram cfg;
    cfg.exitCode = 6;
    cfg.out = "partial";
    InstallFakeProgram("/usr/bin/orvatest-six", cfg);
    FakeProgram killed;
    killed.signal = SIGKILL;
    killed.out = "partial";
    InstallFakeProgram("/usr/bin/orvatest-killed", killed);

    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    OLIBCErrSet(0);
    EXPECT_EQ(RunIO({"/usr/bin/orvatest-six"}, io), 6);
    ASSERT_NE(szOut, nullptr);
    EXPECT_STREQ(szOut, "partial");
    free(szOut);
    EXPECT_EQ(RunIO({"/no/such/program"}, io), 255);
    // szOut held a freed pointer before this run, so the call must have set it anew: a status of
    // 255 counts as a finished run.
    free(szOut);
    EXPECT_EQ(OLIBCErrGet(), 0u);

    EXPECT_EQ(RunIO({"/usr/bin/orvatest-killed"}, io), -1);
    // Unlike an exit status, death by a signal drops the output already written and sets the
    // pointer to NULL.
    EXPECT_EQ(szOut, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x2A00u);
    EXPECT_STREQ(OLIBCErrGetFile(), "proc_exec_io");

    // No io at all: everything on "/dev/null".
    char szProg[] = "/usr/bin/orvatest-six";
    char *rgszArgv[] = {szProg, nullptr};
    EXPECT_EQ(OLIBCProcExecIO(szProg, rgszArgv, nullptr), 6);

    // Only what is logged after the mark is searched.
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCProcExecIO(nullptr, rgszArgv, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "proc_exec_io:<digits> Invaild Argument (((void *)0) != szfProg)=[0]"));
    EXPECT_EQ(OLIBCProcExecIO(szProg, nullptr, nullptr), -1);
    OLIBPROCIO ioBad = OLIBPROCIO_INIT;
    // A length without a buffer to take it from is refused.
    ioBad.cbStdin = 4;
    EXPECT_EQ(OLIBCProcExecIO(szProg, rgszArgv, &ioBad), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The two runs are the one with collected output and the one without io; none of the refused
    // calls started it.
    EXPECT_EQ(FakeProgramCalls(szProg).size(), 2u);
    ExpectNoChildLeft();
}

TEST(ProcExecIO, NameWithoutSlashIsLookedUpInPath)
{
    // The two programs differ in their output, which tells which directory the lookup chose.
    FakeProgram first;
    first.out = "first";
    FakeProgram second;
    second.out = "second";
    InstallFakeProgram("/tmp/b/orvatest-tool", first);
    InstallFakeProgram("/tmp/c/orvatest-tool", second);
    InstallFakeProgram("/usr/bin/orvatest-tool", second);
    // Not executable, a directory, and the working directory: all passed by.
    WriteFile("/tmp/a/orvatest-tool", "#!/bin/sh\necho no\n", 0644);
    MkdirP("/tmp/d/orvatest-tool");
    InstallFakeProgram("/tmp/work/orvatest-tool", FakeProgram());
    ASSERT_EQ(chdir("/tmp/work"), 0);
    // Copied into a string at once: the setenv calls below may invalidate what getenv returned.
    const char *szOldPath = getenv("PATH");
    std::string oldPath = szOldPath != nullptr ? szOldPath : "";
    // Sets the caller's PATH, or removes it for NULL, then runs the bare name.
    auto run = [](const char *szPath, char **pszOut) {
        if (szPath != nullptr) {
            setenv("PATH", szPath, 1);
        } else {
            unsetenv("PATH");
        }
        OLIBPROCIO io = OLIBPROCIO_INIT;
        io.ppszStdout = pszOut;
        return RunIO({"orvatest-tool"}, io);
    };
    // In the first row the empty entries and "." would commonly mean the working directory, where
    // a copy lies that must not run. /tmp/a and /tmp/d have no runnable file, so /tmp/b is the
    // first hit, ahead of /tmp/c.
    struct {
        const char *szPath;
        const char *szOut;  // NULL: none found
    } rgCase[] = {
        {"::.:work:/tmp/a:/tmp/d:/tmp/b:/tmp/c", "first"},
        {"/tmp/c:/tmp/b", "second"},
        {nullptr, "second"},  // "/bin:/usr/bin"
        {"", nullptr},
        {".:/tmp/a:/tmp/d:/no/such", nullptr},
    };
    for (const auto &c : rgCase) {
        char *szOut = nullptr;
        OLIBCErrSet(0);
        int ret = run(c.szPath, &szOut);
        if (c.szOut != nullptr) {
            EXPECT_EQ(ret, 0) << (c.szPath ? c.szPath : "(unset)");
            EXPECT_STREQ(szOut, c.szOut) << (c.szPath ? c.szPath : "(unset)");
        } else {
            EXPECT_EQ(ret, -1) << c.szPath;
            EXPECT_EQ(szOut, nullptr);
            // A bare name found nowhere is a recorded failure, whereas a missing path with a slash
            // gives status 255 and no error.
            EXPECT_EQ(OLIBCErrGet(), 0x2A00u);
        }
        free(szOut);
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(FakeProgramCalls("/tmp/work/orvatest-tool").empty());
    // Only the first row gets as far as /tmp/b; the second finds /tmp/c before it.
    EXPECT_EQ(FakeProgramCalls("/tmp/b/orvatest-tool").size(), 1u);
    ExpectNoChildLeft();
}
