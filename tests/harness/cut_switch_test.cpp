// The stand-in kernel's cut switch and fixed random draws.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "sandbox/cut_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

std::string Sh(const std::string &script, int *pStatus = nullptr)
{
    std::string out;
    const int ws = RunProgram({"/bin/sh", "-c", script}, &out);
    if (pStatus != nullptr) {
        *pStatus = ws;
    }
    return out;
}

std::string Calls()
{
    std::string all;
    for (const MutatingCall &c : MutatingCalls()) {
        all += std::to_string(c.n) + " " + c.op + " " + c.path + (c.to.empty() ? "" : " " + c.to) + "\n";
    }
    return all;
}

// The processes of the root still running (zombies left out).
std::set<pid_t> Running()
{
    std::set<pid_t> pids;
    if (DIR *pDir = opendir("/proc")) {
        while (dirent *pEnt = readdir(pDir)) {
            const pid_t pid = static_cast<pid_t>(atoi(pEnt->d_name));
            if (pid <= 0) {
                continue;
            }
            std::string stat;
            if (FILE *pf = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re")) {
                char buf[512];
                const size_t cb = fread(buf, 1, sizeof(buf), pf);
                fclose(pf);
                stat.assign(buf, cb);
            }
            const size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z') {
                pids.insert(pid);
            }
        }
        closedir(pDir);
    }
    return pids;
}

}  // namespace

// Writes and flushes into files, syncs, truncates, renames and unlinks of
// every process of the run, in order; pipes, folders and the test's own
// writes are not counted.
TEST(CutSwitch, NumbersTheMutatingCallsOfEveryProcess)
{
    MkdirP("/etc/cut");
    CutSwitch();
    WriteFile("/etc/cut/own", "not counted");
    EXPECT_EQ(Sh("printf a >/etc/cut/a; echo piped; (printf b >/etc/cut/b; /bin/mv /etc/cut/b /etc/cut/c);"
                 " /usr/bin/truncate -s 0 /etc/cut/c; /bin/sync /etc/cut/a; /bin/rm /etc/cut/a;"
                 " /bin/mkdir /etc/cut/d; /bin/rmdir /etc/cut/d"),
              "piped\n");
    CutSwitchOff();
    EXPECT_EQ(Calls(), "1 write /etc/cut/a\n"
                       "2 write /etc/cut/b\n"
                       "3 rename /etc/cut/b /etc/cut/c\n"
                       "4 truncate /etc/cut/c\n"
                       "5 fsync /etc/cut/a\n"
                       "6 unlink /etc/cut/a\n");
    std::set<pid_t> pids;
    for (const MutatingCall &c : MutatingCalls()) {
        pids.insert(c.pid);
    }
    EXPECT_GE(pids.size(), 4u) << "each program is a process of its own";
    EXPECT_FALSE(CutReached());
}

// At the call chosen the whole run goes at once, before the call is made:
// the process making it, its parent, and a child that left for a session
// of its own; the test's process stays.
TEST(CutSwitch, CutKillsEveryProcessOfTheRunBeforeTheCall)
{
    MkdirP("/etc/cut");
    const std::set<pid_t> before = Running();
    CutSwitch(2);
    int ws = 0;
    Sh("/usr/bin/setsid /bin/sh -c 'while :; do /bin/sleep 1; done' </dev/null >/dev/null 2>&1 &"
       " printf 1 >/etc/cut/one; printf 2 >/etc/cut/two; printf 3 >/etc/cut/three",
       &ws);
    CutSwitchOff();
    EXPECT_TRUE(CutReached());
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL) << ws;
    EXPECT_EQ(ReadFile("/etc/cut/one"), "1");
    EXPECT_EQ(ReadFile("/etc/cut/two"), "") << "the cut call was made";
    EXPECT_FALSE(FileExists("/etc/cut/three"));
    // Killed processes are reaped by their parents or by PID 1.
    std::set<pid_t> after = Running();
    for (int i = 0; i < 100 && after != before; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = Running();
    }
    EXPECT_EQ(after, before);
}

// With an errno the chosen call fails once and the run goes on.
TEST(CutSwitch, FailsTheChosenCallOnce)
{
    MkdirP("/etc/cut");
    CutSwitch(2, EIO);
    int ws = 0;
    Sh("printf 1 >/etc/cut/one; printf 2 >/etc/cut/two || echo failed >/etc/cut/status; printf 3 >/etc/cut/three",
       &ws);
    CutSwitchOff();
    EXPECT_TRUE(CutReached());
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
    EXPECT_EQ(ReadFile("/etc/cut/one"), "1");
    EXPECT_EQ(ReadFile("/etc/cut/two"), "");
    EXPECT_EQ(ReadFile("/etc/cut/status"), "failed\n");
    EXPECT_EQ(ReadFile("/etc/cut/three"), "3");
}

// The temporary name a forked child draws.
std::string TempNameOfChild()
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        char szName[] = "/etc/cut.XXXXXX";
        const int fd = mkstemp(szName);
        if (fd >= 0) {
            unlink(szName);
            (void)!write(fds[1], szName, strlen(szName));
        }
        _exit(0);
    }
    close(fds[1]);
    char buf[64] = {0};
    (void)!read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return buf;
}

// Two runs draw the same bytes and seeds; without the switch they differ.
TEST(FixedRandom, EveryRunDrawsTheSame)
{
    const std::string script = "/usr/bin/shuf -i 1-1000000000 -n 3; /usr/bin/head -c 12 /dev/urandom | /usr/bin/od -An -tx1";
    const std::string first = Sh(script);
    EXPECT_NE(Sh(script), first);
    FixedRandom(true);
    const std::string fixed = Sh(script);
    EXPECT_EQ(Sh(script), fixed);
    EXPECT_NE(fixed, first);
    srand(1);
    const int a = rand();
    srand(static_cast<unsigned>(time(nullptr)));
    EXPECT_EQ(rand(), a);
    // Temporary names too, and a name that is taken is passed over.
    const std::string name = TempNameOfChild();
    EXPECT_EQ(name.size(), strlen("/etc/cut.XXXXXX"));
    EXPECT_EQ(TempNameOfChild(), name);
    WriteFile(name, "taken");
    const std::string next = TempNameOfChild();
    EXPECT_NE(next, name);
    EXPECT_EQ(next.size(), name.size());
    FixedRandom(false);
    EXPECT_NE(Sh(script), fixed);
    EXPECT_NE(TempNameOfChild(), TempNameOfChild());
}

// A run that makes fewer temporary names (one after a cut) draws the same
// bytes after them.
TEST(FixedRandom, TemporaryNamesLeaveTheBytesAsTheyAre)
{
    FixedRandom(true);
    // The bytes a forked child draws, after a temporary name or not.
    auto bytesOfChild = [](bool fNameFirst) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            char szName[] = "/etc/cut.XXXXXX";
            if (fNameFirst && mkstemp(szName) >= 0) {
                unlink(szName);
            }
            unsigned char rgb[12];
            (void)!getrandom(rgb, sizeof(rgb), 0);
            (void)!write(fds[1], rgb, sizeof(rgb));
            _exit(0);
        }
        close(fds[1]);
        char buf[12] = {0};
        (void)!read(fds[0], buf, sizeof(buf));
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        return std::string(buf, sizeof(buf));
    };
    EXPECT_EQ(bytesOfChild(true), bytesOfChild(false));
}
