// The signal journal: while "/.sandbox/kill_journal" exists, every signal
// a process of the root sends with kill(2) (other than the existence probe,
// signal 0) is appended to it as "<target pid> <signal>\n" once sent, so a
// test sees the order in which signals went out even when the receivers
// run in another order.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

const char kJournal[] = "/.sandbox/kill_journal";

void Record(pid_t pid, int sig)
{
    const long fd = FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kJournal),
                                  O_WRONLY | O_APPEND | O_CLOEXEC, 0, 0, 0);
    if (fd < 0) {
        return;
    }
    char szLine[48];
    const int cch = snprintf(szLine, sizeof(szLine), "%d %d\n", static_cast<int>(pid), sig);
    FkRealSyscall(SYS_write, fd, reinterpret_cast<long>(szLine), cch, 0, 0, 0);
    FkRealSyscall(SYS_close, fd, 0, 0, 0, 0, 0);
}

}  // namespace

extern "C" int kill(pid_t pid, int sig)
{
    static int (*s_real_kill)(pid_t, int);
    const int ret = REAL(kill)(pid, sig);
    if (ret == 0 && sig != 0) {
        const int saved = errno;
        Record(pid, sig);
        errno = saved;
    }
    return ret;
}
