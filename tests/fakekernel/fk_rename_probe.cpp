// The rename lock probe: while "/.sandbox/rename_probe" names a pattern, each
// rename onto a path that matches it first tries an exclusive non-blocking
// flock on the file it replaces, through a descriptor of its own, and appends
// "held", "free" or "missing" to "/.sandbox/rename_probe.log": a test sees
// whether a writer still held the file's lock when it replaced it.
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

constexpr const char *kProbe = "/.sandbox/rename_probe";
constexpr const char *kLog = "/.sandbox/rename_probe.log";

long Raw(long n, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0)
{
    return FkRealSyscall(n, a1, a2, a3, a4, 0, 0);
}

void Append(const char *szWord, size_t cb)
{
    long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kLog), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  0644);
    if (fd >= 0) {
        (void)Raw(SYS_write, fd, reinterpret_cast<long>(szWord), static_cast<long>(cb));
        Raw(SYS_close, fd);
    }
}

}  // namespace

void FkRenameProbe(const char *szNew)
{
    char szPattern[256];
    long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kProbe), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    long cb = Raw(SYS_read, fd, reinterpret_cast<long>(szPattern), sizeof(szPattern) - 1);
    Raw(SYS_close, fd);
    if (cb <= 0 || szNew == nullptr) {
        return;
    }
    szPattern[cb] = '\0';
    if (fnmatch(szPattern, szNew, 0) != 0) {
        return;
    }
    int saved = errno;
    long fdTarget = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szNew), O_RDONLY | O_CLOEXEC);
    if (fdTarget < 0) {
        Append("missing\n", 8);
    } else if (Raw(SYS_flock, fdTarget, LOCK_EX | LOCK_NB) == 0) {
        Append("free\n", 5);
        Raw(SYS_close, fdTarget);
    } else {
        Append("held\n", 5);
        Raw(SYS_close, fdTarget);
    }
    errno = saved;
}

// The rename after an open: while "/.sandbox/rename_after_open" holds
// "<path>\n<replacement>\n", the first open of exactly <path> that succeeds,
// in any process of the root, renames <replacement> over <path> before it
// returns, and the switch is spent: another process's replacement landing
// between an open and whatever the opener checks next.
namespace {

void RenameAfterOpen(const char *szPath)
{
    constexpr const char *kSwitch = "/.sandbox/rename_after_open";
    char szText[1024];
    long fdSwitch = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kSwitch), O_RDONLY | O_CLOEXEC);
    if (fdSwitch < 0) {
        return;
    }
    long cb = Raw(SYS_read, fdSwitch, reinterpret_cast<long>(szText), sizeof(szText) - 1);
    Raw(SYS_close, fdSwitch);
    if (cb <= 0) {
        return;
    }
    szText[cb] = '\0';
    char *pEnd = strchr(szText, '\n');
    if (pEnd == nullptr) {
        return;
    }
    *pEnd = '\0';
    char *szReplacement = pEnd + 1;
    if (char *pEnd2 = strchr(szReplacement, '\n')) {
        *pEnd2 = '\0';
    }
    // Only the process that removes the switch renames: it fires once.
    if (strcmp(szText, szPath) == 0 && Raw(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(kSwitch), 0) == 0) {
        (void)Raw(SYS_renameat, AT_FDCWD, reinterpret_cast<long>(szReplacement), AT_FDCWD,
                  reinterpret_cast<long>(szPath));
    }
}

}  // namespace

void FkRenameAfterOpen(const char *szPath, long fd)
{
    if (fd < 0 || szPath == nullptr || szPath[0] != '/') {
        return;
    }
    const int saved = errno;
    RenameAfterOpen(szPath);
    errno = saved;
}
