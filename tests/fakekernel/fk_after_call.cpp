// The act after a call: while "/.sandbox/after_call" holds
// "<call>\n<nth>\n<pattern>\n<action>\n<file>\n<content>", the nth call
// <call> on a file whose absolute path matches the fnmatch(3) pattern,
// counted from when the switch was laid across every process of the root, is
// followed by the action before it returns, and the switch is spent. Calls:
// "close" (close, fclose), "fsync" (fsync, fdatasync), "futimens", "unlink"
// (unlink, unlinkat of a file: the path of the name removed), "mkdir"
// (mkdir, mkdirat: the folder made, once it stands), "renamed" (rename,
// renameat, renameat2: the new name, once the entry stands there); "rename"
// (rename, renameat, renameat2: the old name), "chmod" (chmod, fchmodat,
// fchmod), "open" (open, openat: the name relative to a folder's descriptor
// made absolute) and "chown" (chown, lchown, fchownat, fchown: a
// descriptor's path) act before the call instead, as another process acting
// right before it; "readdir" (readdir, readdir64: the folder's path with a
// trailing "/") acts at the end of a listing, once the call has answered
// that no entry is left; "opendir" (open, openat with O_DIRECTORY: the
// folder's path as opened) acts once the folder is open. Actions:
// - "write": <file> is rewritten in place with <content> (the rest of the
//   switch), then the file clock is let tick past the rewrite, so that
//   whatever is dated afterwards is later than it: another process writing
//   a file while the caller works, between two of its calls;
// - "hold": the call's file gets <file>'s modification time, as from a
//   file clock that has not ticked since <file> was written;
// - "rename": <file> is renamed to <content> (a path): another process
//   moving a folder while the caller walks it;
// - "swap": <file> and <content> (a path) are exchanged (folders too):
//   another process putting its entry in place of the caller's;
// - "release": the process <content> (a pid), waiting to read the FIFO
//   <file>, is let go, and the call returns once that process has ended or
//   waits for a lock (sleeps in flock, or was refused a non-blocking flock
//   and so retries it later): another caller starting right after the call,
//   before the caller's next step, whatever the machine's speed;
// - "ahead": at the nth matching call and at each after it, <content> (a
//   count) calls in all, on a folder below the top <file> whose own folder
//   is below the top too, the folder opened is moved up into the top and
//   the folder that held it into it (never over an entry): an owner moving
//   his folders ahead of a walk, so that each folder it enters holds one it
//   has entered before.
// Each matching call appends a byte to "/.sandbox/after_call.count", whose
// length after the append is the call's number. Raw system calls only.
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

constexpr const char *kSwitch = "/.sandbox/after_call";
constexpr const char *kCount = "/.sandbox/after_call.count";
constexpr const char *kTick = "/.sandbox/after_call.tick";
const char *const kCalls[] = {"close", "fsync",   "futimens", "unlink", "rename",  "chmod", "mkdir",
                              "readdir", "opendir", "open",     "chown",  "renamed"};

long Raw(long n, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0)
{
    return FkRealSyscall(n, a1, a2, a3, a4, 0, 0);
}

struct Switch {
    char szText[8192];
    const char *szCall;
    unsigned long nth;
    const char *szPattern;
    const char *szAction;
    const char *szFile;
    const char *pContent;
    size_t cbContent;
};

// The next line of the switch, cut at its newline, or null.
char *Line(char **ppNext)
{
    char *sz = *ppNext;
    char *pEnd = sz != nullptr ? strchr(sz, '\n') : nullptr;
    if (pEnd == nullptr) {
        return nullptr;
    }
    *pEnd = '\0';
    *ppNext = pEnd + 1;
    return sz;
}

// The switch when it is laid for this kind of call.
bool Read(FkAfterCallOp op, Switch *pSwitch)
{
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kSwitch), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const long cb = Raw(SYS_read, fd, reinterpret_cast<long>(pSwitch->szText), sizeof(pSwitch->szText) - 1);
    Raw(SYS_close, fd);
    if (cb <= 0) {
        return false;
    }
    pSwitch->szText[cb] = '\0';
    char *pNext = pSwitch->szText;
    pSwitch->szCall = Line(&pNext);
    const char *szNth = Line(&pNext);
    pSwitch->szPattern = Line(&pNext);
    pSwitch->szAction = Line(&pNext);
    pSwitch->szFile = Line(&pNext);
    if (pSwitch->szFile == nullptr || strcmp(pSwitch->szCall, kCalls[op]) != 0) {
        return false;
    }
    pSwitch->nth = strtoul(szNth, nullptr, 10);
    pSwitch->pContent = pNext;
    pSwitch->cbContent = static_cast<size_t>(pSwitch->szText + cb - pNext);
    return true;
}

// The number of this matching call.
unsigned long Count()
{
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kCount),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    long n = Raw(SYS_write, fd, reinterpret_cast<long>("."), 1) == 1 ? Raw(SYS_lseek, fd, 0, SEEK_CUR) : 0;
    Raw(SYS_close, fd);
    return n > 0 ? static_cast<unsigned long>(n) : 0;
}

bool Later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

void Rewrite(const Switch &sw)
{
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(sw.szFile), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat st;
    const bool fWritten = Raw(SYS_write, fd, reinterpret_cast<long>(sw.pContent), static_cast<long>(sw.cbContent)) ==
                              static_cast<long>(sw.cbContent) &&
                          Raw(SYS_fstat, fd, reinterpret_cast<long>(&st)) == 0;
    Raw(SYS_close, fd);
    const long fdTick = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kTick), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (!fWritten || fdTick < 0) {
        Raw(SYS_close, fdTick);
        return;
    }
    // The clock has ticked once a file dated now is dated later.
    const struct timespec pause = {0, 500000};
    for (int i = 0; i < 2000; i++) {
        struct stat stTick;
        if (Raw(SYS_utimensat, fdTick, 0, 0, 0) != 0 || Raw(SYS_fstat, fdTick, reinterpret_cast<long>(&stTick)) != 0 ||
            Later(stTick.st_mtim, st.st_mtim)) {
            break;
        }
        Raw(SYS_nanosleep, reinterpret_cast<long>(&pause), 0);
    }
    Raw(SYS_close, fdTick);
}

void Hold(const Switch &sw, const char *szPath, int fd)
{
    struct stat st;
    if (Raw(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(sw.szFile), reinterpret_cast<long>(&st), 0) != 0) {
        return;
    }
    const struct timespec rgTimes[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (fd >= 0) {
        Raw(SYS_utimensat, fd, 0, reinterpret_cast<long>(rgTimes), 0);
    } else {
        Raw(SYS_utimensat, AT_FDCWD, reinterpret_cast<long>(szPath), reinterpret_cast<long>(rgTimes), 0);
    }
}

// The contents of a file of /proc, NUL-terminated: false when it cannot be
// read.
bool ReadProc(const char *szPath, char *pBuf, size_t cbBuf)
{
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szPath), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const long cb = Raw(SYS_read, fd, reinterpret_cast<long>(pBuf), static_cast<long>(cbBuf - 1));
    Raw(SYS_close, fd);
    if (cb < 0) {
        return false;
    }
    pBuf[cb] = '\0';
    return true;
}

// "/proc/<pid>/<what>" into szPath.
void ProcPath(long pid, const char *szWhat, char *szPath)
{
    char szDigits[24];
    int n = 0;
    do {
        szDigits[n++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid > 0 && n < 20);
    char *p = stpcpy(szPath, "/proc/");
    while (n > 0) {
        *p++ = szDigits[--n];
    }
    *p++ = '/';
    strcpy(p, szWhat);
}

// Whether the process has ended (gone, or a zombie) or sleeps in flock.
bool EndedOrLocking(long pid)
{
    char szPath[64];
    char szText[512];
    ProcPath(pid, "stat", szPath);
    if (!ReadProc(szPath, szText, sizeof(szText))) {
        return true;
    }
    const char *pState = strrchr(szText, ')');
    if (pState == nullptr || pState[1] == '\0' || pState[2] == 'Z' || pState[2] == 'X') {
        return true;
    }
    ProcPath(pid, "syscall", szPath);
    return ReadProc(szPath, szText, sizeof(szText)) && strtol(szText, nullptr, 10) == SYS_flock &&
           szText[0] >= '0' && szText[0] <= '9';
}

// Holds the pid of the process let go until its first refused non-blocking
// flock takes it away.
constexpr const char *kRefusedWatch = "/.sandbox/after_call.refused";

bool Exists(const char *szPath)
{
    struct stat st;
    return Raw(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(szPath), reinterpret_cast<long>(&st), 0) == 0;
}

void Release(const Switch &sw)
{
    const long pid = strtol(sw.pContent, nullptr, 10);
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(sw.szFile), O_WRONLY | O_CLOEXEC);
    const long fdWatch = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kRefusedWatch),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (pid <= 0 || fd < 0 || fdWatch < 0 ||
        Raw(SYS_write, fdWatch, reinterpret_cast<long>(sw.pContent), static_cast<long>(strlen(sw.pContent))) <= 0) {
        Raw(SYS_close, fd);
        Raw(SYS_close, fdWatch);
        return;
    }
    Raw(SYS_close, fdWatch);
    Raw(SYS_write, fd, reinterpret_cast<long>("g"), 1);
    Raw(SYS_close, fd);
    // A minute at most: a process that hangs elsewhere fails its case, not
    // the whole run.
    const struct timespec pause = {0, 1000000};
    for (int i = 0; i < 60000 && !EndedOrLocking(pid) && Exists(kRefusedWatch); i++) {
        Raw(SYS_nanosleep, reinterpret_cast<long>(&pause), 0);
    }
    Raw(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(kRefusedWatch), 0);
}

// A refused non-blocking flock of the process let go ends its release.
void RefusedLock()
{
    char szPid[24];
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kRefusedWatch), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const long cb = Raw(SYS_read, fd, reinterpret_cast<long>(szPid), sizeof(szPid) - 1);
    Raw(SYS_close, fd);
    if (cb > 0) {
        szPid[cb] = '\0';
        if (strtol(szPid, nullptr, 10) == Raw(SYS_getpid)) {
            Raw(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(kRefusedWatch), 0);
        }
    }
}

// The last component of szPath (no trailing "/"), its length before it in
// *pcbDir, or null.
const char *LastName(const char *szPath, size_t *pcbDir)
{
    const char *pSlash = strrchr(szPath, '/');
    if (pSlash == nullptr || pSlash[1] == '\0') {
        return nullptr;
    }
    *pcbDir = static_cast<size_t>(pSlash - szPath);
    return pSlash + 1;
}

long RenameNoReplace(const char *szFrom, const char *szTo)
{
    return FkRealSyscall(SYS_renameat2, AT_FDCWD, reinterpret_cast<long>(szFrom), AT_FDCWD,
                         reinterpret_cast<long>(szTo), RENAME_NOREPLACE, 0);
}

// The folder opened at szPath (".../P/X" below the top) goes up to
// "<top>/X", and P into it as "<top>/X/P".
void Ahead(const char *szTop, const char *szPath)
{
    const size_t cbTop = strlen(szTop);
    size_t cbParent = 0, cbGrand = 0;
    const char *szName = LastName(szPath, &cbParent);
    if (szName == nullptr || strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0 ||
        strncmp(szPath, szTop, cbTop) != 0 || szPath[cbTop] != '/' || cbParent <= cbTop || cbParent >= 4096) {
        return;
    }
    char szParent[4096];
    memcpy(szParent, szPath, cbParent);
    szParent[cbParent] = '\0';
    const char *szParentName = LastName(szParent, &cbGrand);
    char szUp[4096], szUnder[4096];
    if (szParentName == nullptr ||
        snprintf(szUp, sizeof(szUp), "%s/%s", szTop, szName) >= static_cast<int>(sizeof(szUp)) ||
        snprintf(szUnder, sizeof(szUnder), "%s/%s", szUp, szParentName) >= static_cast<int>(sizeof(szUnder))) {
        return;
    }
    if (RenameNoReplace(szPath, szUp) == 0) {
        (void)RenameNoReplace(szParent, szUnder);
    }
}

}  // namespace

bool FkAfterCallLaid(FkAfterCallOp op)
{
    const int saved = errno;
    Switch sw;
    const bool fLaid = Read(op, &sw);
    errno = saved;
    return fLaid;
}

void FkAfterCall(FkAfterCallOp op, const char *szPath, int fd)
{
    if (szPath == nullptr) {
        return;
    }
    const int saved = errno;
    Switch sw;
    if (!Read(op, &sw) || fnmatch(sw.szPattern, szPath, 0) != 0) {
        errno = saved;
        return;
    }
    const unsigned long n = Count();
    if (strcmp(sw.szAction, "ahead") == 0) {
        // Repeated: the last of its calls spends it.
        const unsigned long last = sw.nth + strtoul(sw.pContent, nullptr, 10) - 1;
        if (n >= sw.nth && n <= last &&
            (n < last || Raw(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(kSwitch), 0) == 0)) {
            Ahead(sw.szFile, szPath);
        }
    } else if (n == sw.nth && Raw(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(kSwitch), 0) == 0) {
        if (strcmp(sw.szAction, "write") == 0) {
            Rewrite(sw);
        } else if (strcmp(sw.szAction, "hold") == 0) {
            Hold(sw, szPath, fd);
        } else if (strcmp(sw.szAction, "rename") == 0) {
            Raw(SYS_renameat, AT_FDCWD, reinterpret_cast<long>(sw.szFile), AT_FDCWD,
                reinterpret_cast<long>(sw.pContent));
        } else if (strcmp(sw.szAction, "swap") == 0) {
            FkRealSyscall(SYS_renameat2, AT_FDCWD, reinterpret_cast<long>(sw.szFile), AT_FDCWD,
                          reinterpret_cast<long>(sw.pContent), RENAME_EXCHANGE, 0);
        } else if (strcmp(sw.szAction, "release") == 0) {
            Release(sw);
        }
    }
    errno = saved;
}

namespace {

int (*s_real_futimens)(int, const struct timespec[2]);

}  // namespace

extern "C" int futimens(int fd, const struct timespec rgTimes[2])
{
    const int ret = REAL(futimens)(fd, rgTimes);
    if (ret == 0 && FkAfterCallLaid(FK_AFTER_FUTIMENS)) {
        char szPath[4096];
        FkAfterCall(FK_AFTER_FUTIMENS, FkFdPath(fd, szPath, sizeof(szPath)), fd);
    }
    return ret;
}

namespace {

int (*s_real_flock)(int, int);

}  // namespace

extern "C" int flock(int fd, int op)
{
    const int ret = REAL(flock)(fd, op);
    if (ret != 0 && errno == EWOULDBLOCK && (op & LOCK_NB) != 0) {
        const int saved = errno;
        RefusedLock();
        errno = saved;
    }
    return ret;
}
