// OLIBCProcForkCloseIO, OLIBCProcForkNoWaitChild, OLIBCProcEncodeParam,
// OLIBCProcSystem.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The kernel shows each open descriptor as a symbolic link under /proc/self/fd, so the link's text
// names the file behind it. A closed descriptor has no link: readlink fails and the result is an
// empty string.
std::string FdTarget(int fd)
{
    char szLink[64];
    char szTarget[256] = {};
    snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", fd);
    // readlink adds no terminator, so the string is built from the returned length; one byte of
    // the buffer stays zero.
    ssize_t cb = readlink(szLink, szTarget, sizeof(szTarget) - 1);
    return cb > 0 ? std::string(szTarget, static_cast<size_t>(cb)) : std::string();
}

}  // namespace

TEST(ProcFork, CloseIOPutsTheChildOnDevNull)
{
    pid_t pid = OLIBCProcForkCloseIO();
    if (pid == 0) {
        std::string s = FdTarget(0) + " " + FdTarget(1) + " " + FdTarget(2);
        FILE *pFile = fopen("/tmp/fds.txt", "w");
        fputs(s.c_str(), pFile);
        fclose(pFile);
        // _exit skips the exit handlers and stdio buffers copied from the test process. It flushes
        // nothing, so the fclose above has to come first.
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ReadFile("/tmp/fds.txt"), "/dev/null /dev/null /dev/null");
    // Only the child may be redirected; the test's own output must still go where it went before.
    EXPECT_NE(FdTarget(1), "/dev/null");
}

TEST(ProcFork, NoWaitChildRunsInADetachedGrandchild)
{
    pid_t pidCaller = getpid();
    auto t0 = std::chrono::steady_clock::now();
    int ret = OLIBCProcForkNoWaitChild();
    if (ret == 0) {
        // Put in place whole: the caller reads it as soon as the name stands.
        FILE *pFile = fopen("/tmp/grandchild.txt.new", "w");
        // Writes 1 if the writer is a direct child of the test, 0 if another process lies between
        // or has adopted it. The text expected below is therefore "0 /dev/null".
        fprintf(pFile, "%d %s", getppid() == pidCaller ? 1 : 0, FdTarget(1).c_str());
        fclose(pFile);
        rename("/tmp/grandchild.txt.new", "/tmp/grandchild.txt");
        _exit(0);
    }
    EXPECT_EQ(ret, 1);
    // The caller goes on at once, with no child of its own to reap.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.9);
    errno = 0;
    // With WNOHANG a child that still runs would give 0. Only a caller with no children left gets
    // -1 and ECHILD, so this also proves that the process in between was reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    for (int i = 0; i < 200 && !FileExists("/tmp/grandchild.txt"); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ReadFile("/tmp/grandchild.txt"), "0 /dev/null") << "waited 10 s for the grandchild's file";
}

TEST(ProcEncodeParam, EscapesEveryByteAndCutsWhatDoesNotFit)
{
    // cbDst counts the terminator. "ab" becomes four characters, so 5 bytes are enough; with 4
    // only the whole pair for "a" and the terminator fit, and with 2 not even one pair does. A cut
    // returns -1 but still leaves a terminated text without half a pair.
    struct Case {
        const char *szSrc;
        size_t cbDst;
        int expect;
        const char *szOut;
    } const cases[] = {
        {"ab", 5, 0, "\\a\\b"},
        {"ab", 4, -1, "\\a"},
        {"ab", 2, -1, ""},
        {"", 1, 0, ""},
        {"a'b", 64, 0, "\\a\\'\\b"},
        {"$(id);", 64, 0, "\\$\\(\\i\\d\\)\\;"},
    };
    for (const Case &c : cases) {
        char szDst[64];
        // The buffer is filled with a nonzero byte, so the terminator that EXPECT_STREQ finds must
        // have been written by the call.
        memset(szDst, 'Z', sizeof(szDst));
        EXPECT_EQ(OLIBCProcEncodeParam(c.szSrc, szDst, c.cbDst), c.expect) << c.szSrc << " " << c.cbDst;
        EXPECT_STREQ(szDst, c.szOut) << c.szSrc << " " << c.cbDst;
    }
    char szDst[8] = "keep";
    // A null source must leave the destination as it was, unlike a destination that is too small,
    // which receives the part that fits.
    EXPECT_EQ(OLIBCProcEncodeParam(nullptr, szDst, sizeof(szDst)), -1);
    EXPECT_STREQ(szDst, "keep");
    EXPECT_EQ(OLIBCProcEncodeParam("a", nullptr, 8), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(ProcEncodeParam, ShellSeesOneLiteralWord)
{
    const char szText[] = "it's $(touch /tmp/pwned) \"x\" `id` ; | & \\ *";
    char szWord[256];
    ASSERT_EQ(OLIBCProcEncodeParam(szText, szWord, sizeof(szWord)), 0);
    // The escaped word stands without quotes, so every blank and special character relies on its
    // backslash. If the shell split the word, printf would repeat "%s" for each part and the
    // blanks between them would be lost from the file.
    std::string line = std::string("printf %s ") + szWord + " > /tmp/word.txt";
    EXPECT_EQ(OLIBCProcSystem(line.c_str()), 0);
    EXPECT_EQ(ReadFile("/tmp/word.txt"), szText);
    EXPECT_FALSE(FileExists("/tmp/pwned"));
}

TEST(ProcSystem, RunsTheLineOrNothing)
{
    EXPECT_EQ(OLIBCProcSystem(nullptr), 0);
    int ret = OLIBCProcSystem("exit 3");
    // The result is a wait status, not the bare exit code, so it has to be taken apart with the
    // macros from sys/wait.h.
    EXPECT_TRUE(WIFEXITED(ret) && WEXITSTATUS(ret) == 3);
}
