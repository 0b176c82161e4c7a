// The cut switch (state in fakekernel_state.h): numbers the mutating calls
// on files of a run across all its processes, and stops the run just before
// a chosen one as a power cut would (every process killed, the call never
// made), or fails that one call once. Raw system calls only: it runs inside
// the calls it numbers.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

const char *const kOpNames[] = {"write", "flush", "fsync", "rename", "unlink", "truncate"};

long Raw(long n, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0)
{
    return FkRealSyscall(n, a1, a2, a3, a4, 0, 0);
}

// The switch when it counts this process's calls, else null.
FkCut *Counting()
{
    FkState *pState = FkStateGet();
    if (pState == nullptr || __atomic_load_n(&pState->cut.on, __ATOMIC_ACQUIRE) == 0) {
        return nullptr;
    }
    FkCut *pCut = &pState->cut;
    const int32_t self = static_cast<int32_t>(Raw(SYS_getpid));
    const uint32_t n = __atomic_load_n(&pCut->nExempt, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < n && i < FK_CUT_EXEMPT_MAX; i++) {
        if (pCut->exempt[i] == self) {
            return nullptr;
        }
    }
    return pCut;
}

// Files of the harness, pipes and sockets, unlinked files, memory files and
// kernel files are no part of what a cut leaves behind.
bool Counted(const char *szPath)
{
    if (szPath == nullptr || szPath[0] != '/') {
        return false;
    }
    static const char *const kSkipped[] = {"/.sandbox/", "/proc/", "/sys/", "/memfd:"};
    for (const char *szSkip : kSkipped) {
        if (strncmp(szPath, szSkip, strlen(szSkip)) == 0) {
            return false;
        }
    }
    const size_t cch = strlen(szPath);
    const char kDeleted[] = " (deleted)";
    return cch < sizeof(kDeleted) - 1 || strcmp(szPath + cch - (sizeof(kDeleted) - 1), kDeleted) != 0;
}

// The absolute form of dirfd/szPath, in szBuf.
const char *AbsAt(int dirfd, const char *szPath, char *szBuf, size_t cbBuf)
{
    if (szPath == nullptr || szPath[0] == '/') {
        return szPath;
    }
    char szDir[4096];
    const char *szD = nullptr;
    if (dirfd == AT_FDCWD) {
        if (Raw(SYS_getcwd, reinterpret_cast<long>(szDir), sizeof(szDir)) > 0) {
            szD = szDir;
        }
    } else {
        szD = FkFdPath(dirfd, szDir, sizeof(szDir));
    }
    if (szD == nullptr) {
        return nullptr;
    }
    const size_t cch = strlen(szD);
    snprintf(szBuf, cbBuf, "%s%s%s", szD, cch > 0 && szD[cch - 1] == '/' ? "" : "/", szPath);
    return szBuf;
}

void Log(uint32_t n, int32_t pid, FkCutOp op, const char *szPath, const char *szNew)
{
    char szLine[8300];
    const int cch = snprintf(szLine, sizeof(szLine), "%u\t%d\t%s\t%s\t%s\n", n, pid, kOpNames[op], szPath,
                             szNew != nullptr ? szNew : "");
    if (cch <= 0) {
        return;
    }
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(FK_CUT_LOG),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        Raw(SYS_write, fd, reinterpret_cast<long>(szLine),
            cch < static_cast<int>(sizeof(szLine)) ? cch : static_cast<long>(sizeof(szLine)) - 1);
        Raw(SYS_close, fd);
    }
}

// Whether the process still runs (a killed one lingers as a zombie until
// its parent or PID 1 reaps it).
bool Running(long pid)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/%ld/stat", pid);
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szPath), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char szStat[512];
    const long cb = Raw(SYS_read, fd, reinterpret_cast<long>(szStat), sizeof(szStat) - 1);
    Raw(SYS_close, fd);
    if (cb <= 0) {
        return false;
    }
    szStat[cb] = '\0';
    const char *pClose = strrchr(szStat, ')');
    return pClose != nullptr && pClose[1] == ' ' && pClose[2] != 'Z' && pClose[2] != 'X';
}

// Sends SIGKILL to every running process of the root but PID 1, this one
// and the exempt ones; the count of those still running.
unsigned KillOthers(const FkCut &cut, long self)
{
    const long fdProc = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc"),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdProc < 0) {
        return 0;
    }
    unsigned nRunning = 0;
    alignas(8) char buf[8192];
    long cb;
    while ((cb = Raw(SYS_getdents64, fdProc, reinterpret_cast<long>(buf), sizeof(buf))) > 0) {
        for (long off = 0; off < cb;) {
            const auto *pEnt = reinterpret_cast<const struct dirent64 *>(buf + off);
            off += pEnt->d_reclen;
            long pid = 0;
            const char *p = pEnt->d_name;
            for (; *p >= '0' && *p <= '9'; p++) {
                pid = pid * 10 + (*p - '0');
            }
            if (*p != '\0' || pid <= 1 || pid == self) {
                continue;
            }
            bool fExempt = false;
            for (uint32_t i = 0; i < cut.nExempt && i < FK_CUT_EXEMPT_MAX; i++) {
                fExempt = fExempt || cut.exempt[i] == pid;
            }
            if (!fExempt && Running(pid)) {
                Raw(SYS_kill, pid, SIGKILL);
                nRunning++;
            }
        }
    }
    Raw(SYS_close, fdProc);
    return nRunning;
}

// The power cut: every process of the run goes, this one last, before the
// call is made. A process forked meanwhile is found by the next pass.
[[noreturn]] void Cut(const FkCut &cut)
{
    const long self = Raw(SYS_getpid);
    for (int pass = 0; pass < 2000 && KillOthers(cut, self) > 0; pass++) {
        const struct timespec ts = {0, 1000000};
        Raw(SYS_nanosleep, reinterpret_cast<long>(&ts), 0);
    }
    for (;;) {
        Raw(SYS_kill, self, SIGKILL);
    }
}

int Number(FkCut *pCut, FkCutOp op, const char *szPath, const char *szNew)
{
    const uint32_t n = __atomic_add_fetch(&pCut->calls, 1, __ATOMIC_ACQ_REL);
    Log(n, static_cast<int32_t>(Raw(SYS_getpid)), op, szPath, szNew);
    if (n != __atomic_load_n(&pCut->at, __ATOMIC_ACQUIRE)) {
        return 0;
    }
    __atomic_store_n(&pCut->reached, 1u, __ATOMIC_RELEASE);
    const int err = pCut->err;
    if (err == 0) {
        Cut(*pCut);
    }
    return err;
}

}  // namespace

int FkCutFd(FkCutOp op, int fd)
{
    FkCut *pCut = Counting();
    if (pCut == nullptr) {
        return 0;
    }
    const int saved = errno;
    struct stat st;
    char szPath[4096];
    const char *sz = nullptr;
    if (Raw(SYS_fstat, fd, reinterpret_cast<long>(&st)) == 0 && S_ISREG(st.st_mode)) {
        sz = FkFdPath(fd, szPath, sizeof(szPath));
    }
    const int err = Counted(sz) ? Number(pCut, op, sz, nullptr) : 0;
    errno = saved;
    return err;
}

int FkCutPath(FkCutOp op, int dirfd, const char *szPath, int dirNew, const char *szNew)
{
    FkCut *pCut = Counting();
    if (pCut == nullptr || szPath == nullptr) {
        return 0;
    }
    const int saved = errno;
    int err = 0;
    // A missing name changes nothing; a folder is counted where it moves
    // (its files go with it), not where it would be removed.
    struct stat st;
    if (Raw(SYS_newfstatat, dirfd, reinterpret_cast<long>(szPath), reinterpret_cast<long>(&st),
            AT_SYMLINK_NOFOLLOW) == 0 &&
        (op == FK_CUT_RENAME || !S_ISDIR(st.st_mode))) {
        char szAbs[4096], szAbsNew[4096];
        const char *sz = AbsAt(dirfd, szPath, szAbs, sizeof(szAbs));
        const char *szN = szNew != nullptr ? AbsAt(dirNew, szNew, szAbsNew, sizeof(szAbsNew)) : nullptr;
        if (Counted(sz)) {
            err = Number(pCut, op, sz, szN);
        }
    }
    errno = saved;
    return err;
}
