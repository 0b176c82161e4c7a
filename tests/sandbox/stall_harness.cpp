#include "stall_harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "sleep_harness.h"

namespace orvatest {

namespace {

// "<process group> <stall number>" of the stalled program, laid whole.
constexpr const char *kMarker = "/.sandbox/stall.pgid";
// Opened for reading by the waiting scripts; nobody ever writes it.
constexpr const char *kFifo = "/.sandbox/stall.fifo";

// The real monotonic time in seconds: the test's own clock moves with the
// switch too.
double RealNow()
{
    struct timespec ts = {};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A real wait of ms milliseconds for fd (below 0: none) to be readable.
bool RealWaitReadable(int fd, int ms)
{
    struct pollfd pfd = {fd, POLLIN, 0};
    const struct timespec limit = {ms / 1000, (ms % 1000) * 1000000L};
    return syscall(SYS_ppoll, &pfd, fd >= 0 ? 1 : 0, &limit, nullptr, 0) == 1;
}

// The state letter of pid and its process group from "/proc/<pid>/stat";
// false when it is gone.
bool ProcState(pid_t pid, char *pchState, pid_t *pPgid)
{
    std::string stat;
    int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buf[1024];
    ssize_t cb = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (cb <= 0) {
        return false;
    }
    stat.assign(buf, static_cast<size_t>(cb));
    // The name in parentheses may hold anything: the fields follow its last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    *pchState = stat[close + 2];
    int ppid = 0;
    int pgid = 0;
    if (sscanf(stat.c_str() + close + 3, "%d %d", &ppid, &pgid) != 2) {
        return false;
    }
    *pPgid = pgid;
    return true;
}

std::vector<pid_t> Members(pid_t pgid)
{
    std::vector<pid_t> out;
    DIR *pDir = opendir("/proc");
    if (pDir == nullptr) {
        return out;
    }
    while (struct dirent *pEnt = readdir(pDir)) {
        char *pchEnd = nullptr;
        const long pid = strtol(pEnt->d_name, &pchEnd, 10);
        char chState = 0;
        pid_t pgidOf = 0;
        if (pid > 0 && *pchEnd == '\0' && ProcState(static_cast<pid_t>(pid), &chState, &pgidOf) && pgidOf == pgid) {
            out.push_back(static_cast<pid_t>(pid));
        }
    }
    closedir(pDir);
    return out;
}

// The stalled program's group and stall from the marker; false before it is laid.
bool Marker(pid_t *pPgid, int *pStall)
{
    if (!FileExists(kMarker)) {
        return false;
    }
    return sscanf(ReadFile(kMarker).c_str(), "%d %d", pPgid, pStall) == 2 && *pPgid > 0;
}

// Whether the stalled program holds its caller: in its state, and (ended
// with a helper) not yet reaped by the caller.
bool InItsState(pid_t pgid, int stall)
{
    char chState = 0;
    pid_t pgidOf = 0;
    const bool fThere = ProcState(pgid, &chState, &pgidOf);
    switch (static_cast<Stall>(stall)) {
    case Stall::kStopsItself:
        return fThere && (chState == 'T' || chState == 't');
    case Stall::kOutlivesTheBound:
        return true;
    case Stall::kLeavesAHelper:
        return fThere && chState == 'Z';
    }
    return false;
}

void Nothing(int)
{
}

// The stalled program ended by the caller's time-out: what the caller does
// next runs on the real clock. A program that ended by itself does not count.
void OnChildEnd(int, siginfo_t *pInfo, void *)
{
    if (pInfo->si_code == CLD_KILLED || pInfo->si_code == CLD_DUMPED) {
        SleepSwitch(false);
    }
}

}  // namespace

const char *StallName(Stall stall)
{
    switch (stall) {
    case Stall::kStopsItself:
        return "stops itself";
    case Stall::kOutlivesTheBound:
        return "outlives the bound";
    case Stall::kLeavesAHelper:
        return "leaves a helper holding its output";
    }
    return "?";
}

void AddStall(FakeProgram &cfg, Stall stall, unsigned n)
{
    if (!FileExists(kFifo)) {
        mkfifo(kFifo, 0600);
    }
    const std::string mark = "echo \"$PPID " + std::to_string(static_cast<int>(stall)) + "\" > " + kMarker +
                             ".tmp && /bin/mv " + kMarker + ".tmp " + kMarker + "\n";
    const std::string wait = std::string("read x < ") + kFifo + "\n";
    std::string own = n != 0 && cfg.scriptN.count(n) != 0 ? cfg.scriptN[n] : cfg.script;
    std::string script;
    switch (stall) {
    case Stall::kStopsItself:
        script = mark;
        if (n != 0) {
            cfg.signalN[n] = SIGSTOP;
        } else {
            cfg.signal = SIGSTOP;
        }
        break;
    case Stall::kOutlivesTheBound:
        script = mark + wait;
        break;
    case Stall::kLeavesAHelper:
        script = "(" + std::string("read x < ") + kFifo + ") &\n" + mark + own;
        break;
    }
    if (n != 0) {
        cfg.scriptN[n] = script;
    } else {
        cfg.script = script;
    }
}

HeldCall CallHeldByStall(const std::function<int()> &call, bool fSpend, int limitSec)
{
    HeldCall held;
    unlink(kMarker);
    // Maps the switch's state before the fork: the child's handler only
    // stores into it.
    SleepSwitch(false);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return held;
    }
    const double start = RealNow();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        struct sigaction sa = {};
        sa.sa_handler = Nothing;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGUSR2, &sa, nullptr);
        struct sigaction saChild = {};
        saChild.sa_sigaction = OnChildEnd;
        sigemptyset(&saChild.sa_mask);
        saChild.sa_flags = SA_SIGINFO | SA_NOCLDSTOP | SA_RESTART;
        sigaction(SIGCHLD, &saChild, nullptr);
        const int result = call();
        (void)!write(fds[1], &result, sizeof(result));
        _exit(0);
    }
    close(fds[1]);
    bool fOn = false;
    int stall = 0;
    for (;;) {
        if (RealWaitReadable(fds[0], 10)) {
            held.fReturned = read(fds[0], &held.result, sizeof(held.result)) == sizeof(held.result);
            break;
        }
        if (RealNow() - start > limitSec) {
            kill(pid, SIGKILL);
            break;
        }
        if (!fOn) {
            if (fSpend && Marker(&held.pgid, &stall) && InItsState(held.pgid, stall)) {
                SleepSwitch(true, true, true);
                fOn = true;
            }
        } else if (!Members(held.pgid).empty()) {
            // A caller already in a real wait sees the switch only once woken.
            kill(pid, SIGUSR2);
        }
    }
    held.realSec = RealNow() - start;
    held.spentMs = fOn ? SkippedMs() : 0;
    SleepSwitch(false);
    close(fds[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (held.pgid == 0) {
        Marker(&held.pgid, &stall);
    }
    return held;
}

std::vector<pid_t> GroupLeft(pid_t pgid, int seconds)
{
    const double start = RealNow();
    std::vector<pid_t> left = Members(pgid);
    while (!left.empty() && RealNow() - start < seconds) {
        RealWaitReadable(-1, 20);
        left = Members(pgid);
    }
    return left;
}

void EndStall()
{
    pid_t pgid = 0;
    int stall = 0;
    if (Marker(&pgid, &stall)) {
        kill(-pgid, SIGKILL);
        EXPECT_EQ(GroupLeft(pgid), std::vector<pid_t>{}) << "the stalled program's group " << pgid;
    }
    unlink(kMarker);
}

}  // namespace orvatest
