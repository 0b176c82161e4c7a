// The stand-in kernel's act after a call (fakekernel/fk_after_call.cpp).
#ifndef ORVA_TEST_AFTER_CALL_HARNESS_H
#define ORVA_TEST_AFTER_CALL_HARNESS_H

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "harness.h"

namespace orvatest {

namespace afterdetail {

inline void Lay(const std::string &call, const std::string &pattern, int nth, const std::string &action,
                const std::string &file, const std::string &content)
{
    unlink("/.sandbox/after_call.count");
    WriteFile("/.sandbox/after_call",
              call + "\n" + std::to_string(nth) + "\n" + pattern + "\n" + action + "\n" + file + "\n" + content);
}

}  // namespace afterdetail

// Calls: "close" (close, fclose), "fsync" (fsync, fdatasync), "futimens",
// "unlink" (unlink, unlinkat of a file, once it is gone), "mkdir" (mkdir,
// mkdirat, once the folder stands), "opendir" (open, openat with
// O_DIRECTORY, once the folder is open); the pattern is
// fnmatch(3) on the absolute path of the call's file. The nth
// matching call from now, in any process of the root, is followed before it
// returns by the act, once; "renamed" (rename, renameat, renameat2, matched
// on the new name) is followed by it once the entry stands there. "rename"
// (matched on the old name), "chmod" (chmod, fchmodat, fchmod), "open"
// (open, openat: a name relative to a folder's descriptor made absolute) and
// "chown" (chown, lchown, fchownat, fchown: a descriptor matched as its
// path) are
// preceded by the act instead: another process acting right before the
// call.

// The act: `file` is rewritten in place with `content`, and the file clock
// let tick past it (whatever is dated afterwards is later): another process
// writing a file between two calls of the code under test.
inline void RewriteAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &file,
                             const std::string &content)
{
    afterdetail::Lay(call, pattern, nth, "write", file, content);
}

// The act: the call's file gets the modification time of `file`, as from a
// file clock that has not ticked since `file` was written.
inline void HoldClockAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &file)
{
    afterdetail::Lay(call, pattern, nth, "hold", file, "");
}

// The act: `from` is renamed to `to`, as by another process moving a folder
// the code under test is walking.
inline void RenameAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &from,
                            const std::string &to)
{
    afterdetail::Lay(call, pattern, nth, "rename", from, to);
}

// The act: `file` and `other` are exchanged (folders too), as by another
// process putting its entry in place of the caller's.
inline void SwapBeforeCall(const std::string &call, const std::string &pattern, int nth, const std::string &file,
                           const std::string &other)
{
    afterdetail::Lay(call, pattern, nth, "swap", file, other);
}

// The same exchange after a call that acts after ("mkdir": right after root
// made the folder, before it opens it; "readdir": right after root listed a
// folder, before it takes the entries listed; "renamed": right after root's
// entry arrived at its new name).
inline void SwapAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &file,
                          const std::string &other)
{
    afterdetail::Lay(call, pattern, nth, "swap", file, other);
}

// The act, at the nth matching call and at each after it, `times` calls in
// all (a folder's open: "opendir"): a folder opened below `top` whose own
// folder is below `top` too is moved up into `top`, and the folder that held
// it into it (never over an entry). An owner moving his folders ahead of a
// walk: each folder it enters then holds the one it came from.
inline void AheadAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &top,
                           int times)
{
    afterdetail::Lay(call, pattern, nth, "ahead", top, std::to_string(times));
}

// Whether the act came (an "ahead" act: all its calls).

inline bool AfterCallActed()
{
    return !FileExists("/.sandbox/after_call");
}

// A process of the root that waits, until an act lets it go, to run call:
// another caller, started at a chosen point of the code under test.
class Gated {
public:
    explicit Gated(const std::function<int()> &call)
    {
        static int s_n = 0;
        m_gate = "/.sandbox/gate." + std::to_string(getpid()) + "." + std::to_string(s_n++);
        unlink(m_gate.c_str());
        int results[2];
        if (mkfifo(m_gate.c_str(), 0600) != 0 || pipe(results) != 0) {
            ADD_FAILURE() << "no gate " << m_gate;
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(results[0]);
            const int fd = open(m_gate.c_str(), O_RDONLY);
            char c;
            const int result = fd >= 0 && read(fd, &c, 1) == 1 ? call() : -98;
            (void)!write(results[1], &result, sizeof(result));
            _exit(0);
        }
        close(results[1]);
        m_fdResult = results[0];
    }
    Gated(const Gated &) = delete;
    Gated &operator=(const Gated &) = delete;
    ~Gated()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fdResult >= 0) {
            close(m_fdResult);
        }
        unlink(m_gate.c_str());
    }
    pid_t Pid() const { return m_pid; }
    const std::string &Gate() const { return m_gate; }
    // What call returned, once it has: -99 when it never ran or returned.
    int Result()
    {
        int result = -99;
        if (!AfterCallActed() && m_pid > 0) {
            kill(m_pid, SIGKILL);  // never let go: it would wait for ever
        }
        if (m_fdResult >= 0 && read(m_fdResult, &result, sizeof(result)) != static_cast<ssize_t>(sizeof(result))) {
            result = -99;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        return result;
    }

private:
    std::string m_gate;
    pid_t m_pid = -1;
    int m_fdResult = -1;
};

// The act: the gated process is let go, and the call returns once that
// process has ended or waits for a lock (sleeps in flock, or was refused a
// non-blocking flock: a named lock or an event log's retries).
inline void ReleaseAfterCall(const std::string &call, const std::string &pattern, int nth, const Gated &gated)
{
    afterdetail::Lay(call, pattern, nth, "release", gated.Gate(), std::to_string(gated.Pid()));
}

// Returns early in a second of the wall clock (waiting for the next one when
// less than 0.7 s is left), so that a short scenario falls in one second.
inline void EarlyInASecond()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_nsec > 300000000) {
        const struct timespec rest = {0, 1000000000 - now.tv_nsec + 1000000};
        nanosleep(&rest, nullptr);
    }
}

}  // namespace orvatest

#endif
