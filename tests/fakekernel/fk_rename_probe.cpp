// The rename lock probe: while "/.sandbox/rename_probe" names a pattern, each
// rename onto a path that matches it first tries an exclusive non-blocking
// flock on the file it replaces, through a descriptor of its own, and appends
// "held", "free" or "missing" to "/.sandbox/rename_probe.log": a test sees
// whether a writer still held the file's lock when it replaced it.
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

constexpr const char *kProbe = "/.sandbox/rename_probe";
constexpr const char *kLog = "/.sandbox/rename_probe.log";

long Raw(long n, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0)
{
    return FkRealSyscall(n, a1, a2, a3, a4, a5, 0);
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
// between an open and whatever the opener checks next. The swap after a
// look is its twin for the step before an open: while
// "/.sandbox/swap_after_look" holds "<path>\n<other>\n", the first look
// (stat, lstat, fstatat) at exactly <path> that succeeds exchanges <path>
// and <other> (a folder too) before it returns: another process swapping an
// entry between a look at it and its open.
namespace {

// The switch's path and other name, or false when it is off.
bool ReadSwitch(const char *szSwitch, char *szText, size_t cbText, char **pszOther)
{
    long fdSwitch = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szSwitch), O_RDONLY | O_CLOEXEC);
    if (fdSwitch < 0) {
        return false;
    }
    long cb = Raw(SYS_read, fdSwitch, reinterpret_cast<long>(szText), static_cast<long>(cbText) - 1);
    Raw(SYS_close, fdSwitch);
    if (cb <= 0) {
        return false;
    }
    szText[cb] = '\0';
    char *pEnd = strchr(szText, '\n');
    if (pEnd == nullptr) {
        return false;
    }
    *pEnd = '\0';
    *pszOther = pEnd + 1;
    if (char *pEnd2 = strchr(*pszOther, '\n')) {
        *pEnd2 = '\0';
    }
    return true;
}

// Only the process that removes the switch acts: it fires once.
bool Spend(const char *szSwitch)
{
    return Raw(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(szSwitch), 0) == 0;
}

void RenameAfterOpen(const char *szPath)
{
    constexpr const char *kSwitch = "/.sandbox/rename_after_open";
    char szText[1024];
    char *szReplacement = nullptr;
    if (ReadSwitch(kSwitch, szText, sizeof(szText), &szReplacement) && strcmp(szText, szPath) == 0 && Spend(kSwitch)) {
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

void FkSwapAfterLook(int dirfd, const char *szPath, int ret)
{
    constexpr const char *kSwitch = "/.sandbox/swap_after_look";
    if (ret != 0 || szPath == nullptr) {
        return;
    }
    const int saved = errno;
    char szText[1024];
    char *szOther = nullptr;
    if (ReadSwitch(kSwitch, szText, sizeof(szText), &szOther)) {
        // The absolute form of the path looked at: relative to the folder
        // of dirfd (named with a trailing "/"), or to the working folder.
        char szBase[4096] = "";
        if (szPath[0] != '/' && (dirfd == AT_FDCWD ? getcwd(szBase, sizeof(szBase)) != nullptr
                                                   : FkFdPath(dirfd, szBase, sizeof(szBase)) != nullptr)) {
            const size_t cb = strlen(szBase);
            if (cb > 0 && szBase[cb - 1] != '/' && cb + 1 < sizeof(szBase)) {
                szBase[cb] = '/';
                szBase[cb + 1] = '\0';
            }
        }
        char szAbs[4096];
        const int cbAbs = snprintf(szAbs, sizeof(szAbs), "%s%s", szBase, szPath);
        if (cbAbs > 0 && static_cast<size_t>(cbAbs) < sizeof(szAbs) && strcmp(szText, szAbs) == 0 && Spend(kSwitch)) {
            (void)Raw(SYS_renameat2, AT_FDCWD, reinterpret_cast<long>(szText), AT_FDCWD,
                      reinterpret_cast<long>(szOther), RENAME_EXCHANGE);
        }
    }
    errno = saved;
}
