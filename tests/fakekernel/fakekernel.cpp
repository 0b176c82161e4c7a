// The stand-in appliance kernel, preloaded into every process of an appliance
// root (test programs and the programs they run). It serves what this
// machine's kernel lacks and injects faults, driven by the shared state file.
// Plain code only: it runs inside sanitized and plain programs alike, and
// must never allocate on the paths it serves for malloc itself.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <utility>

#include "fakekernel_internal.h"

namespace {

FkState *g_pState;
int g_stateTried;

long (*s_real_syscall)(long, ...);

FkState *State()
{
    if (g_pState != nullptr || g_stateTried) {
        return g_pState;
    }
    // Raw calls through the real syscall (looked up at load time): open and
    // mmap here must not come back into the stand-in.
    if (s_real_syscall == nullptr) {
        return nullptr;
    }
    // Every argument as a long: syscall(2) reads whole registers, and an int
    // passed through "..." may leave garbage in the upper half.
    int fd = static_cast<int>(s_real_syscall(SYS_openat, long{AT_FDCWD}, FK_STATE_PATH, long{O_RDWR | O_CLOEXEC}));
    if (fd < 0) {
        g_stateTried = 1;
        return nullptr;
    }
    void *p = reinterpret_cast<void *>(s_real_syscall(SYS_mmap, nullptr, sizeof(FkState),
                                                      long{PROT_READ | PROT_WRITE}, long{MAP_SHARED}, long{fd}, 0L));
    s_real_syscall(SYS_close, long{fd});
    g_stateTried = 1;
    if (p == MAP_FAILED) {
        return nullptr;
    }
    auto *pState = static_cast<FkState *>(p);
    if (pState->magic != FK_STATE_MAGIC || pState->version != FK_STATE_VERSION) {
        s_real_syscall(SYS_munmap, p, sizeof(FkState));
        return nullptr;
    }
    g_pState = pState;
    return g_pState;
}

__attribute__((constructor)) void FkInit()
{
    s_real_syscall = reinterpret_cast<long (*)(long, ...)>(dlsym(RTLD_NEXT, "syscall"));
}

bool Armed(FkOp op)
{
    FkState *pState = State();
    if (pState == nullptr) {
        return false;
    }
    uint32_t n = __atomic_load_n(&pState->nFaults, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < n && i < FK_MAX_FAULTS; i++) {
        if (pState->faults[i].op == static_cast<uint32_t>(op)) {
            return true;
        }
    }
    return false;
}

// Returns the errno to fail with, or 0 to let the call through.
int Check(FkOp op, const char *szPath)
{
    FkState *pState = State();
    if (pState == nullptr) {
        return 0;
    }
    uint32_t n = __atomic_load_n(&pState->nFaults, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < n && i < FK_MAX_FAULTS; i++) {
        FkFault &f = pState->faults[i];
        if (f.op != static_cast<uint32_t>(op)) {
            continue;
        }
        if (f.szPattern[0] != '\0' && (szPath == nullptr || fnmatch(f.szPattern, szPath, 0) != 0)) {
            continue;
        }
        uint32_t call = __atomic_add_fetch(&f.calls, 1, __ATOMIC_ACQ_REL);
        if (call >= f.nth && (f.times == 0 || call < f.nth + f.times)) {
            __atomic_add_fetch(&f.hits, 1, __ATOMIC_ACQ_REL);
            return f.err;
        }
    }
    return 0;
}

// The absolute form of a path given to a call.
const char *AbsPath(const char *szPath, char *szBuf, size_t cbBuf)
{
    if (szPath == nullptr || szPath[0] == '/') {
        return szPath;
    }
    char szCwd[4096];
    if (getcwd(szCwd, sizeof(szCwd)) == nullptr) {
        return szPath;
    }
    snprintf(szBuf, cbBuf, "%s/%s", strcmp(szCwd, "/") == 0 ? "" : szCwd, szPath);
    return szBuf;
}

const char *FdPath(int fd, char *szBuf, size_t cbBuf)
{
    char szLink[64];
    snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", fd);
    ssize_t cb = readlink(szLink, szBuf, cbBuf - 1);
    if (cb < 0) {
        return nullptr;
    }
    szBuf[cb] = '\0';
    // A folder is matched as its path with a trailing "/" ("/etc/"), so a
    // pattern can pick the sync of a folder apart from its files' syncs.
    // The raw call: the interposed fstat of the md stand-in asks for paths.
    struct stat st;
    if (FkRealSyscall(SYS_fstat, fd, reinterpret_cast<long>(&st), 0, 0, 0, 0) == 0 && S_ISDIR(st.st_mode) && cb > 1 && static_cast<size_t>(cb) + 1 < cbBuf) {
        szBuf[cb] = '/';
        szBuf[cb + 1] = '\0';
    }
    return szBuf;
}

}  // namespace

FkState *FkStateGet()
{
    return State();
}

int FkCheckPath(FkOp op, const char *szPath)
{
    if (!Armed(op)) {
        return 0;
    }
    char szBuf[4096];
    return Check(op, AbsPath(szPath, szBuf, sizeof(szBuf)));
}

int FkCheckFd(FkOp op, int fd)
{
    if (!Armed(op)) {
        return 0;
    }
    char szBuf[4096];
    return Check(op, FdPath(fd, szBuf, sizeof(szBuf)));
}

const char *FkFdPath(int fd, char *szBuf, size_t cbBuf)
{
    return FdPath(fd, szBuf, cbBuf);
}

// A test program forks each case from one process into a fresh root of its
// own: what the first process mapped or found missing (outside any root) is
// looked up again in the case's root.
extern "C" __attribute__((visibility("default"))) void orva_fk_new_root(void)
{
    g_pState = nullptr;
    g_stateTried = 0;
    FkClockForget();
    FkFlashForget();
    FkSleepForget();
    FkSmbForget();
}

namespace {


// Allocation. dlsym may allocate while the real allocator is looked up: such
// early blocks come from a small arena and are never handed to the real free.
alignas(16) char g_arena[8192];
size_t g_cbArena;
int g_resolving;
void *(*s_real_malloc)(size_t);
void *(*s_real_calloc)(size_t, size_t);
void *(*s_real_realloc)(void *, size_t);
void (*s_real_free)(void *);

void *ArenaAlloc(size_t cb)
{
    cb = (cb + 15) & ~static_cast<size_t>(15);
    if (g_cbArena + cb > sizeof(g_arena)) {
        return nullptr;
    }
    void *p = g_arena + g_cbArena;
    g_cbArena += cb;
    return p;
}

bool InArena(const void *p)
{
    return p >= static_cast<const void *>(g_arena) && p < static_cast<const void *>(g_arena + sizeof(g_arena));
}

bool ResolveAlloc()
{
    if (s_real_malloc != nullptr && s_real_calloc != nullptr && s_real_realloc != nullptr &&
        s_real_free != nullptr) {
        return true;
    }
    if (g_resolving) {
        return false;
    }
    g_resolving = 1;
    s_real_malloc = reinterpret_cast<void *(*)(size_t)>(dlsym(RTLD_NEXT, "malloc"));
    s_real_calloc = reinterpret_cast<void *(*)(size_t, size_t)>(dlsym(RTLD_NEXT, "calloc"));
    s_real_realloc = reinterpret_cast<void *(*)(void *, size_t)>(dlsym(RTLD_NEXT, "realloc"));
    s_real_free = reinterpret_cast<void (*)(void *)>(dlsym(RTLD_NEXT, "free"));
    g_resolving = 0;
    return s_real_malloc != nullptr;
}

bool AllocFails()
{
    int err = Check(FK_OP_MALLOC, nullptr);
    if (err != 0) {
        errno = err;
        return true;
    }
    return false;
}

int (*s_real_open)(const char *, int, ...);
int (*s_real_open64)(const char *, int, ...);
int (*s_real_openat)(int, const char *, int, ...);
int (*s_real_openat64)(int, const char *, int, ...);
int (*s_real_creat)(const char *, mode_t);
FILE *(*s_real_fopen)(const char *, const char *);
FILE *(*s_real_fopen64)(const char *, const char *);
ssize_t (*s_real_write)(int, const void *, size_t);
ssize_t (*s_real_pwrite)(int, const void *, size_t, off_t);
ssize_t (*s_real_pwrite64)(int, const void *, size_t, off64_t);
ssize_t (*s_real_writev)(int, const struct iovec *, int);
ssize_t (*s_real_copy_file_range)(int, off64_t *, int, off64_t *, size_t, unsigned int);
int (*s_real_ftruncate)(int, off_t);
int (*s_real_ftruncate64)(int, off64_t);
int (*s_real_truncate)(const char *, off_t);
int (*s_real_truncate64)(const char *, off64_t);
ssize_t (*s_real_read)(int, void *, size_t);
ssize_t (*s_real_pread)(int, void *, size_t, off_t);
ssize_t (*s_real_pread64)(int, void *, size_t, off64_t);
ssize_t (*s_real_readv)(int, const struct iovec *, int);
int (*s_real_fflush)(FILE *);
int (*s_real_fclose)(FILE *);
int (*s_real_fsync)(int);
int (*s_real_fdatasync)(int);
int (*s_real_rename)(const char *, const char *);
int (*s_real_renameat)(int, const char *, int, const char *);
int (*s_real_fchown)(int, uid_t, gid_t);
int (*s_real_fchmod)(int, mode_t);
int (*s_real_close)(int);
int (*s_real_ioctl)(int, unsigned long, ...);

mode_t OpenMode(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

bool IsAbs(const char *szPath)
{
    return szPath != nullptr && szPath[0] == '/';
}

int FailWith(int err)
{
    errno = err;
    return -1;
}

// A short-count pseudo errno: the count the call may move, in *pcb.
bool Shortened(int err, size_t *pcb)
{
    if (err == FK_ERR_SHORT_HALF) {
        *pcb = (*pcb + 1) / 2;
        return true;
    }
    if (err == FK_ERR_SHORT_ZERO) {
        *pcb = 0;
        return true;
    }
    return false;
}

// A stand-in flash partition is a device: opening it never truncates it.
int DeviceFlags(int dirfd, const char *szPath, int flags)
{
    if ((flags & O_TRUNC) != 0 && FkFlashPartAt(dirfd, szPath) >= 0) {
        flags &= ~O_TRUNC;
    }
    return flags;
}

// fopen opens inside libc, out of the wrappers' reach: "w" on a partition
// becomes "r+" (the same access, without creating or truncating).
const char *DeviceMode(const char *szPath, const char *szMode, char *szBuf, size_t cbBuf)
{
    if (szMode == nullptr || szMode[0] != 'w' || strchr(szMode, 'x') != nullptr ||
        FkFlashPartAt(AT_FDCWD, szPath) < 0) {
        return szMode;
    }
    snprintf(szBuf, cbBuf, "r+%s", strchr(szMode, 'e') != nullptr ? "e" : "");
    return szBuf;
}

// Writes the vector to a flash partition as consecutive NOR writes.
ssize_t FlashWritev(int part, int fd, const struct iovec *pIov, int nIov)
{
    ssize_t cbDone = 0;
    for (int i = 0; i < nIov; i++) {
        ssize_t cb = FkFlashWrite(part, fd, pIov[i].iov_base, pIov[i].iov_len, -1);
        if (cb < 0) {
            return cbDone > 0 ? cbDone : -1;
        }
        cbDone += cb;
        if (static_cast<size_t>(cb) < pIov[i].iov_len) {
            break;
        }
    }
    return cbDone;
}

}  // namespace

extern "C" {

void *malloc(size_t cb)
{
    if (!ResolveAlloc()) {
        return ArenaAlloc(cb);
    }
    return AllocFails() ? nullptr : s_real_malloc(cb);
}

void *calloc(size_t n, size_t cb)
{
    if (!ResolveAlloc()) {
        return ArenaAlloc(n * cb);  // the arena is zeroed static storage
    }
    return AllocFails() ? nullptr : s_real_calloc(n, cb);
}

void *realloc(void *p, size_t cb)
{
    if (!ResolveAlloc() || InArena(p)) {
        void *pNew = ResolveAlloc() ? malloc(cb) : ArenaAlloc(cb);
        if (pNew != nullptr && p != nullptr) {
            size_t cbMax = static_cast<size_t>(g_arena + sizeof(g_arena) - static_cast<char *>(p));
            memcpy(pNew, p, cb < cbMax ? cb : cbMax);
        }
        return pNew;
    }
    return AllocFails() ? nullptr : s_real_realloc(p, cb);
}

void free(void *p)
{
    if (p == nullptr || InArena(p)) {
        return;
    }
    if (ResolveAlloc()) {
        s_real_free(p);
    }
}

namespace {
const char *AbsAt(int dirfd, const char *szPath, char *szBuf, size_t cbBuf);
void BeforeCall(FkAfterCallOp op, const char *szPath);

// The act after a folder's open (fk_after_call.cpp), on the path opened.
void AfterOpenDir(const char *szPath, int flags, int fd)
{
    if (fd >= 0 && (flags & O_DIRECTORY) != 0 && FkAfterCallLaid(FK_AFTER_OPENDIR)) {
        FkAfterCall(FK_AFTER_OPENDIR, szPath, fd);
    }
}

}  // namespace

int open(const char *szPath, int flags, ...)
{
    szPath = FkRandomPath(FkBondPath(szPath));  // bonding driver files, fixed random bytes
    va_list ap;
    va_start(ap, flags);
    mode_t mode = OpenMode(flags, ap);
    va_end(ap);
    if (int err = FkCheckPath(FK_OP_OPEN, szPath)) {
        return FailWith(err);
    }
    BeforeCall(FK_BEFORE_OPEN, szPath);
    const int fd = REAL(open)(szPath, DeviceFlags(AT_FDCWD, szPath, flags), mode);
    FkRenameAfterOpen(szPath, fd);
    AfterOpenDir(szPath, flags, fd);
    return fd;
}

int open64(const char *szPath, int flags, ...)
{
    szPath = FkRandomPath(FkBondPath(szPath));  // bonding driver files, fixed random bytes
    va_list ap;
    va_start(ap, flags);
    mode_t mode = OpenMode(flags, ap);
    va_end(ap);
    if (int err = FkCheckPath(FK_OP_OPEN, szPath)) {
        return FailWith(err);
    }
    BeforeCall(FK_BEFORE_OPEN, szPath);
    const int fd = REAL(open64)(szPath, DeviceFlags(AT_FDCWD, szPath, flags), mode);
    FkRenameAfterOpen(szPath, fd);
    AfterOpenDir(szPath, flags, fd);
    return fd;
}


int openat(int dirfd, const char *szPath, int flags, ...)
{
    szPath = FkRandomPath(FkBondPath(szPath));  // bonding driver files, fixed random bytes
    va_list ap;
    va_start(ap, flags);
    mode_t mode = OpenMode(flags, ap);
    va_end(ap);
    // A name relative to a folder's descriptor matches as its absolute form.
    char szBuf[4096];
    const char *szAbs = AbsAt(dirfd, szPath, szBuf, sizeof(szBuf));
    if (szAbs != nullptr) {
        if (int err = FkCheckPath(FK_OP_OPEN, szAbs)) {
            return FailWith(err);
        }
    }
    BeforeCall(FK_BEFORE_OPEN, szAbs);
    const int fd = REAL(openat)(dirfd, szPath, DeviceFlags(dirfd, szPath, flags), mode);
    if (szAbs != nullptr) {
        FkRenameAfterOpen(szAbs, fd);
        AfterOpenDir(szAbs, flags, fd);
    }
    return fd;
}

int openat64(int dirfd, const char *szPath, int flags, ...)
{
    szPath = FkRandomPath(FkBondPath(szPath));  // bonding driver files, fixed random bytes
    va_list ap;
    va_start(ap, flags);
    mode_t mode = OpenMode(flags, ap);
    va_end(ap);
    // A name relative to a folder's descriptor matches as its absolute form.
    char szBuf[4096];
    const char *szAbs = AbsAt(dirfd, szPath, szBuf, sizeof(szBuf));
    if (szAbs != nullptr) {
        if (int err = FkCheckPath(FK_OP_OPEN, szAbs)) {
            return FailWith(err);
        }
    }
    BeforeCall(FK_BEFORE_OPEN, szAbs);
    const int fd = REAL(openat64)(dirfd, szPath, DeviceFlags(dirfd, szPath, flags), mode);
    if (szAbs != nullptr) {
        FkRenameAfterOpen(szAbs, fd);
        AfterOpenDir(szAbs, flags, fd);
    }
    return fd;
}

int creat(const char *szPath, mode_t mode)
{
    if (int err = FkCheckPath(FK_OP_OPEN, szPath)) {
        return FailWith(err);
    }
    if (FkFlashPartAt(AT_FDCWD, szPath) >= 0) {
        return REAL(open)(szPath, O_WRONLY, mode);
    }
    return REAL(creat)(szPath, mode);
}

FILE *fopen(const char *szPath, const char *szMode)
{
    szPath = FkRandomPath(FkBondPath(szPath));  // bonding driver files, fixed random bytes
    if (int err = FkCheckPath(FK_OP_OPEN, szPath)) {
        errno = err;
        return nullptr;
    }
    char szDevMode[8];
    return REAL(fopen)(szPath, DeviceMode(szPath, szMode, szDevMode, sizeof(szDevMode)));
}

FILE *fopen64(const char *szPath, const char *szMode)
{
    szPath = FkRandomPath(FkBondPath(szPath));  // bonding driver files, fixed random bytes
    if (int err = FkCheckPath(FK_OP_OPEN, szPath)) {
        errno = err;
        return nullptr;
    }
    char szDevMode[8];
    return REAL(fopen64)(szPath, DeviceMode(szPath, szMode, szDevMode, sizeof(szDevMode)));
}

ssize_t write(int fd, const void *pBuf, size_t cb)
{
    if (int err = cb > 0 ? FkCutFd(FK_CUT_WRITE, fd) : 0) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_WRITE, fd)) {
        if (!Shortened(err, &cb)) {
            return FailWith(err);
        }
        if (cb == 0) {
            return 0;
        }
    }
    if (int part = FkFlashPartFd(fd); part >= 0) {
        return FkFlashWrite(part, fd, pBuf, cb, -1);
    }
    return REAL(write)(fd, pBuf, cb);
}

ssize_t pwrite(int fd, const void *pBuf, size_t cb, off_t off)
{
    if (int err = cb > 0 ? FkCutFd(FK_CUT_WRITE, fd) : 0) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_WRITE, fd)) {
        return FailWith(err);
    }
    if (int part = FkFlashPartFd(fd); part >= 0) {
        return off < 0 ? FailWith(EINVAL) : FkFlashWrite(part, fd, pBuf, cb, off);
    }
    return REAL(pwrite)(fd, pBuf, cb, off);
}

ssize_t pwrite64(int fd, const void *pBuf, size_t cb, off64_t off)
{
    if (int err = cb > 0 ? FkCutFd(FK_CUT_WRITE, fd) : 0) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_WRITE, fd)) {
        return FailWith(err);
    }
    if (int part = FkFlashPartFd(fd); part >= 0) {
        return off < 0 ? FailWith(EINVAL) : FkFlashWrite(part, fd, pBuf, cb, off);
    }
    return REAL(pwrite64)(fd, pBuf, cb, off);
}

ssize_t writev(int fd, const struct iovec *pIov, int nIov)
{
    if (int err = FkCutFd(FK_CUT_WRITE, fd)) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_WRITE, fd)) {
        return FailWith(err);
    }
    if (int part = FkFlashPartFd(fd); part >= 0) {
        return FlashWritev(part, fd, pIov, nIov);
    }
    return REAL(writev)(fd, pIov, nIov);
}

// GNU cat and cp copy with copy_file_range, which the kernel would carry out
// on the regular file: into a flash partition it becomes NOR writes.
ssize_t copy_file_range(int fdIn, off64_t *pOffIn, int fdOut, off64_t *pOffOut, size_t cb, unsigned int flags)
{
    if (int err = cb > 0 ? FkCutFd(FK_CUT_WRITE, fdOut) : 0) {
        return FailWith(err);
    }
    int part = FkFlashPartFd(fdOut);
    if (part < 0) {
        // The input is read and the output written as by read and write.
        for (auto [op, fd] : {std::pair{FK_OP_READ, fdIn}, std::pair{FK_OP_WRITE, fdOut}}) {
            if (int err = FkCheckFd(op, fd)) {
                if (!Shortened(err, &cb)) {
                    return FailWith(err);
                }
                if (cb == 0) {
                    return 0;
                }
            }
        }
        return REAL(copy_file_range)(fdIn, pOffIn, fdOut, pOffOut, cb, flags);
    }
    if (int err = FkCheckFd(FK_OP_WRITE, fdOut)) {
        return FailWith(err);
    }
    char buf[32768];
    size_t cbDone = 0;
    while (cbDone < cb) {
        size_t cbWant = cb - cbDone < sizeof(buf) ? cb - cbDone : sizeof(buf);
        ssize_t cbIn = pOffIn != nullptr ? REAL(pread64)(fdIn, buf, cbWant, *pOffIn) : REAL(read)(fdIn, buf, cbWant);
        if (cbIn <= 0) {
            if (cbIn < 0 && cbDone == 0) {
                return -1;
            }
            break;
        }
        ssize_t cbOut = FkFlashWrite(part, fdOut, buf, static_cast<size_t>(cbIn), pOffOut != nullptr ? *pOffOut : -1);
        ssize_t cbKept = cbOut > 0 ? cbOut : 0;
        // Input that was read but not written is given back.
        if (pOffIn != nullptr) {
            *pOffIn += cbKept;
        } else if (cbKept < cbIn) {
            lseek(fdIn, cbKept - cbIn, SEEK_CUR);
        }
        if (cbOut < 0) {
            return cbDone > 0 ? static_cast<ssize_t>(cbDone) : -1;
        }
        if (pOffOut != nullptr) {
            *pOffOut += cbOut;
        }
        cbDone += static_cast<size_t>(cbOut);
        if (cbOut < cbIn) {
            break;
        }
    }
    return static_cast<ssize_t>(cbDone);
}

// A device cannot be truncated.
int ftruncate(int fd, off_t cb)
{
    if (FkFlashPartFd(fd) >= 0) {
        return FailWith(EINVAL);
    }
    if (int err = FkCutFd(FK_CUT_TRUNCATE, fd)) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_TRUNCATE, fd)) {
        return FailWith(err);
    }
    return REAL(ftruncate)(fd, cb);
}

int ftruncate64(int fd, off64_t cb)
{
    if (FkFlashPartFd(fd) >= 0) {
        return FailWith(EINVAL);
    }
    if (int err = FkCutFd(FK_CUT_TRUNCATE, fd)) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_TRUNCATE, fd)) {
        return FailWith(err);
    }
    return REAL(ftruncate64)(fd, cb);
}

int truncate(const char *szPath, off_t cb)
{
    if (int err = FkCutPath(FK_CUT_TRUNCATE, AT_FDCWD, szPath)) {
        return FailWith(err);
    }
    if (int err = FkCheckPath(FK_OP_TRUNCATE, szPath)) {
        return FailWith(err);
    }
    return REAL(truncate)(szPath, cb);
}

int truncate64(const char *szPath, off64_t cb)
{
    if (int err = FkCutPath(FK_CUT_TRUNCATE, AT_FDCWD, szPath)) {
        return FailWith(err);
    }
    if (int err = FkCheckPath(FK_OP_TRUNCATE, szPath)) {
        return FailWith(err);
    }
    return REAL(truncate64)(szPath, cb);
}

ssize_t read(int fd, void *pBuf, size_t cb)
{
    if (int err = FkCheckFd(FK_OP_READ, fd)) {
        if (!Shortened(err, &cb)) {
            return FailWith(err);
        }
        if (cb == 0) {
            return 0;
        }
    }
    return REAL(read)(fd, pBuf, cb);
}

ssize_t pread(int fd, void *pBuf, size_t cb, off_t off)
{
    if (int err = FkCheckFd(FK_OP_READ, fd)) {
        if (!Shortened(err, &cb)) {
            return FailWith(err);
        }
        if (cb == 0) {
            return 0;
        }
    }
    return REAL(pread)(fd, pBuf, cb, off);
}

ssize_t pread64(int fd, void *pBuf, size_t cb, off64_t off)
{
    if (int err = FkCheckFd(FK_OP_READ, fd)) {
        if (!Shortened(err, &cb)) {
            return FailWith(err);
        }
        if (cb == 0) {
            return 0;
        }
    }
    return REAL(pread64)(fd, pBuf, cb, off);
}

ssize_t readv(int fd, const struct iovec *pIov, int nIov)
{
    if (int err = FkCheckFd(FK_OP_READ, fd)) {
        return FailWith(err);
    }
    return REAL(readv)(fd, pIov, nIov);
}

namespace {

// A flush the switches cut or fail: the buffered bytes never reach the file.
// 0 to go on to the real flush.
int FlushChecked(FILE *fp)
{
    if (fp == nullptr) {
        return 0;
    }
    int err = __fpending(fp) > 0 ? FkCutFd(FK_CUT_FLUSH, fileno(fp)) : 0;
    if (err != 0 || (err = FkCheckFd(FK_OP_FLUSH, fileno(fp))) != 0) {
        __fpurge(fp);
        errno = err;
        return EOF;
    }
    return 0;
}

}  // namespace

int fflush(FILE *fp)
{
    return FlushChecked(fp) != 0 ? EOF : REAL(fflush)(fp);
}

// What gnulib's programs (sed) flush with.
int fflush_unlocked(FILE *fp)
{
    static int (*s_real_fflush_unlocked)(FILE *);
    return FlushChecked(fp) != 0 ? EOF : REAL(fflush_unlocked)(fp);
}

// A program that leaves its output to the flush of exit writes it there,
// inside the C library: the flush of standard output is numbered here.
void exit(int status)
{
    if (__fpending(stdout) > 0) {
        if (FkCutFd(FK_CUT_FLUSH, fileno(stdout)) != 0) {
            __fpurge(stdout);
        }
    }
    static void (*s_real_exit)(int);
    REAL(exit)(status);
    __builtin_unreachable();
}

int fclose(FILE *fp)
{
    int fd = fp != nullptr ? fileno(fp) : -1;
    int errFlush = 0;
    if (fd >= 0 && __fpending(fp) > 0) {
        errFlush = FkCutFd(FK_CUT_FLUSH, fd);
        errFlush = errFlush != 0 ? errFlush : FkCheckFd(FK_OP_FLUSH, fd);
    }
    int errClose = fd >= 0 ? FkCheckFd(FK_OP_CLOSE, fd) : 0;
    if (errFlush != 0) {
        __fpurge(fp);  // the buffered bytes never reach the file
    }
    char szPath[4096];
    const char *szAfter = fd >= 0 && FkAfterCallLaid(FK_AFTER_CLOSE) ? FkFdPath(fd, szPath, sizeof(szPath)) : nullptr;
    int ret = REAL(fclose)(fp);
    FkAfterCall(FK_AFTER_CLOSE, szAfter, -1);
    if (errFlush != 0 || errClose != 0) {
        errno = errFlush != 0 ? errFlush : errClose;
        return EOF;
    }
    return ret;
}

namespace {

// The act after a call on a descriptor that stays open.
int AfterOnFd(FkAfterCallOp op, int fd, int ret)
{
    if (FkAfterCallLaid(op)) {
        char szPath[4096];
        FkAfterCall(op, FkFdPath(fd, szPath, sizeof(szPath)), fd);
    }
    return ret;
}

}  // namespace

int fsync(int fd)
{
    if (int err = FkCutFd(FK_CUT_FSYNC, fd)) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_FSYNC, fd)) {
        return FailWith(err);
    }
    return AfterOnFd(FK_AFTER_FSYNC, fd, REAL(fsync)(fd));
}

int fdatasync(int fd)
{
    if (int err = FkCutFd(FK_CUT_FSYNC, fd)) {
        return FailWith(err);
    }
    if (int err = FkCheckFd(FK_OP_FSYNC, fd)) {
        return FailWith(err);
    }
    return AfterOnFd(FK_AFTER_FSYNC, fd, REAL(fdatasync)(fd));
}

namespace {

// The absolute form of a name relative to a folder's descriptor (its path
// ends in "/"), or the name itself; null when it cannot be had.
const char *AbsAt(int dirfd, const char *szPath, char *szBuf, size_t cbBuf)
{
    if (szPath == nullptr || dirfd == AT_FDCWD || IsAbs(szPath)) {
        return szPath;
    }
    char szDir[4096];
    if (FkFdPath(dirfd, szDir, sizeof(szDir)) == nullptr) {
        return nullptr;
    }
    const int cb = snprintf(szBuf, cbBuf, "%s%s", szDir, szPath);
    return cb > 0 && static_cast<size_t>(cb) < cbBuf ? szBuf : nullptr;
}

// The act laid for the moment right before a call on szPath.
void BeforeCall(FkAfterCallOp op, const char *szPath)
{
    if (szPath != nullptr && FkAfterCallLaid(op)) {
        FkAfterCall(op, szPath, -1);
    }
}

// The same before a call on the entry open at fd, named as its path; a
// folder's descriptor (named with a trailing "/") matched as the path a
// call by name would be given.
void BeforeCallOnFd(FkAfterCallOp op, int fd)
{
    if (FkAfterCallLaid(op)) {
        char szPath[4096];
        if (FkFdPath(fd, szPath, sizeof(szPath)) != nullptr) {
            const size_t cb = strlen(szPath);
            if (cb > 1 && szPath[cb - 1] == '/') {
                szPath[cb - 1] = '\0';
            }
            BeforeCall(op, szPath);
        }
    }
}

// The act laid for the moment a rename is done, on its new name.
int AfterRename(int ret, int dirNew, const char *szNew)
{
    if (ret == 0 && FkAfterCallLaid(FK_AFTER_RENAME)) {
        const int saved = errno;
        char szBuf[4096];
        FkAfterCall(FK_AFTER_RENAME, AbsAt(dirNew, szNew, szBuf, sizeof(szBuf)), -1);
        errno = saved;
    }
    return ret;
}

}  // namespace

int rename(const char *szOld, const char *szNew)
{
    if (int err = FkCutPath(FK_CUT_RENAME, AT_FDCWD, szOld, AT_FDCWD, szNew)) {
        return FailWith(err);
    }
    if (int err = FkCheckPath(FK_OP_RENAME, szOld)) {
        return FailWith(err);
    }
    FkRenameProbe(szNew);
    BeforeCall(FK_BEFORE_RENAME, szOld);
    return AfterRename(REAL(rename)(szOld, szNew), AT_FDCWD, szNew);
}

int renameat(int dirOld, const char *szOld, int dirNew, const char *szNew)
{
    if (int err = FkCutPath(FK_CUT_RENAME, dirOld, szOld, dirNew, szNew)) {
        return FailWith(err);
    }
    char szBuf[4096];
    const char *szAbs = AbsAt(dirOld, szOld, szBuf, sizeof(szBuf));
    if (szAbs != nullptr) {
        if (int err = FkCheckPath(FK_OP_RENAME, szAbs)) {
            return FailWith(err);
        }
    }
    BeforeCall(FK_BEFORE_RENAME, szAbs);
    return AfterRename(REAL(renameat)(dirOld, szOld, dirNew, szNew), dirNew, szNew);
}

// coreutils' mv renames with renameat2: only the cut switch sees it. A
// rename that may not replace a name that is there changes nothing.
int renameat2(int dirOld, const char *szOld, int dirNew, const char *szNew, unsigned int flags)
{
    struct stat st;
    const bool fRefused = (flags & RENAME_NOREPLACE) != 0 && fstatat(dirNew, szNew, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (int err = fRefused ? 0 : FkCutPath(FK_CUT_RENAME, dirOld, szOld, dirNew, szNew)) {
        return FailWith(err);
    }
    char szBuf[4096];
    BeforeCall(FK_BEFORE_RENAME, AbsAt(dirOld, szOld, szBuf, sizeof(szBuf)));
    static int (*s_real_renameat2)(int, const char *, int, const char *, unsigned int);
    return AfterRename(REAL(renameat2)(dirOld, szOld, dirNew, szNew, flags), dirNew, szNew);
}

int chmod(const char *szPath, mode_t mode)
{
    BeforeCall(FK_BEFORE_CHMOD, szPath);
    static int (*s_real_chmod)(const char *, mode_t);
    return REAL(chmod)(szPath, mode);
}

int fchmodat(int dirfd, const char *szPath, mode_t mode, int flags)
{
    char szBuf[4096];
    BeforeCall(FK_BEFORE_CHMOD, AbsAt(dirfd, szPath, szBuf, sizeof(szBuf)));
    static int (*s_real_fchmodat)(int, const char *, mode_t, int);
    return REAL(fchmodat)(dirfd, szPath, mode, flags);
}

int fchown(int fd, uid_t uid, gid_t gid)
{
    if (int err = FkCheckFd(FK_OP_FCHOWN, fd)) {
        return FailWith(err);
    }
    BeforeCallOnFd(FK_BEFORE_CHOWN, fd);
    return REAL(fchown)(fd, uid, gid);
}

// An empty name with AT_EMPTY_PATH: the entry open at dirfd, as fchown.
int fchownat(int dirfd, const char *szPath, uid_t uid, gid_t gid, int flags)
{
    if ((flags & AT_EMPTY_PATH) != 0 && szPath[0] == '\0') {
        if (int err = FkCheckFd(FK_OP_FCHOWN, dirfd)) {
            return FailWith(err);
        }
        BeforeCallOnFd(FK_BEFORE_CHOWN, dirfd);
    } else {
        char szBuf[4096];
        BeforeCall(FK_BEFORE_CHOWN, AbsAt(dirfd, szPath, szBuf, sizeof(szBuf)));
    }
    static int (*s_real_fchownat)(int, const char *, uid_t, gid_t, int);
    return REAL(fchownat)(dirfd, szPath, uid, gid, flags);
}

int chown(const char *szPath, uid_t uid, gid_t gid)
{
    BeforeCall(FK_BEFORE_CHOWN, szPath);
    static int (*s_real_chown)(const char *, uid_t, gid_t);
    return REAL(chown)(szPath, uid, gid);
}

int lchown(const char *szPath, uid_t uid, gid_t gid)
{
    BeforeCall(FK_BEFORE_CHOWN, szPath);
    static int (*s_real_lchown)(const char *, uid_t, gid_t);
    return REAL(lchown)(szPath, uid, gid);
}

int fchmod(int fd, mode_t mode)
{
    if (int err = FkCheckFd(FK_OP_FCHMOD, fd)) {
        return FailWith(err);
    }
    BeforeCallOnFd(FK_BEFORE_CHMOD, fd);
    return REAL(fchmod)(fd, mode);
}

int close(int fd)
{
    if (int err = FkCheckFd(FK_OP_CLOSE, fd)) {
        REAL(close)(fd);  // the descriptor is gone either way, as with a real failed close
        return FailWith(err);
    }
    if (!FkAfterCallLaid(FK_AFTER_CLOSE)) {
        return REAL(close)(fd);
    }
    char szPath[4096];
    const char *szAfter = FkFdPath(fd, szPath, sizeof(szPath));
    const int ret = REAL(close)(fd);
    FkAfterCall(FK_AFTER_CLOSE, szAfter, -1);
    return ret;
}

int ioctl(int fd, unsigned long req, ...)
{
    va_list ap;
    va_start(ap, req);
    void *pArg = va_arg(ap, void *);
    va_end(ap);
    int ret = 0;
    if (FkMtdIoctl(fd, req, pArg, &ret) || FkDiskIoctl(fd, req, pArg, &ret)) {
        return ret;
    }
    if (FkMdIoctl(fd, req, pArg, &ret)) {
        return ret;
    }
    if (FkNetIoctl(fd, req, pArg, &ret)) return ret;  // bonding flags
    return REAL(ioctl)(fd, req, pArg);
}

long syscall(long n, ...)
{
    va_list ap;
    va_start(ap, n);
    long args[6];
    for (long &a : args) {
        a = va_arg(ap, long);
    }
    va_end(ap);
    long ret = 0;
    if (FkSyscall(n, args, &ret)) {
        return ret;
    }
    return REAL(syscall)(n, args[0], args[1], args[2], args[3], args[4], args[5]);
}

}  // extern "C"

int FkRealIoctl(int fd, unsigned long req, void *pArg)
{
    return REAL(ioctl)(fd, req, pArg);
}

long FkRealSyscall(long n, long a1, long a2, long a3, long a4, long a5, long a6)
{
    return REAL(syscall)(n, a1, a2, a3, a4, a5, a6);
}
