// The appliance kernel's SMB attributes and file-system types (state:
// fk_smb_state.h). The bits go into the word after the access time of every
// stat result (st_atim.tv_nsec here; on the appliance that word holds no
// nanoseconds), fcntl 16 sets the archive bit and 15 clears it (system call
// 403, once answered, sets or clears the hidden bit), and statfs answers the magic
// a test chose for one device (a FAT volume stood in for by a tmpfs).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>

#include "fakekernel_internal.h"
#include "fk_smb_state.h"

namespace {

FkSmbState *g_pSmb;

// Mapped once the file exists (tests create it when they first need it);
// until then every call looks for it again, and nothing is changed.
FkSmbState *Smb()
{
    if (g_pSmb != nullptr) {
        return g_pSmb;
    }
    const int saved = errno;
    const long fd = FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(FK_SMB_STATE_PATH),
                                  O_RDWR | O_CLOEXEC, 0, 0, 0);
    if (fd < 0) {
        errno = saved;
        return nullptr;
    }
    const long p = FkRealSyscall(SYS_mmap, 0, sizeof(FkSmbState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    FkRealSyscall(SYS_close, fd, 0, 0, 0, 0, 0);
    errno = saved;
    if (reinterpret_cast<void *>(p) == MAP_FAILED) {
        return nullptr;
    }
    auto *pSmb = reinterpret_cast<FkSmbState *>(p);
    if (pSmb->magic != FK_SMB_MAGIC || pSmb->version != FK_SMB_VERSION) {
        FkRealSyscall(SYS_munmap, p, sizeof(FkSmbState), 0, 0, 0, 0);
        return nullptr;
    }
    g_pSmb = pSmb;
    return g_pSmb;
}

FkSmbFile *FindFile(FkSmbState *pSmb, uint64_t dev, uint64_t ino, bool fCreate)
{
    for (FkSmbFile &f : pSmb->files) {
        if (__atomic_load_n(&f.used, __ATOMIC_ACQUIRE) && f.dev == dev && f.ino == ino) {
            return &f;
        }
    }
    if (!fCreate) {
        return nullptr;
    }
    for (FkSmbFile &f : pSmb->files) {
        uint32_t expected = 0;
        if (__atomic_compare_exchange_n(&f.used, &expected, 2, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            f.dev = dev;
            f.ino = ino;
            f.bits = 0;
            f.time4 = 0;
            __atomic_store_n(&f.used, 1, __ATOMIC_RELEASE);
            return &f;
        }
    }
    return nullptr;
}

int (*s_real_stat)(const char *, struct stat *);
int (*s_real_lstat)(const char *, struct stat *);
int (*s_real_fstatat)(int, const char *, struct stat *, int);
int (*s_real_stat64)(const char *, struct stat64 *);
int (*s_real_lstat64)(const char *, struct stat64 *);
int (*s_real_fstatat64)(int, const char *, struct stat64 *, int);
int (*s_real_fcntl)(int, int, ...);
int (*s_real_fcntl64)(int, int, ...);
int (*s_real_statfs)(const char *, struct statfs *);
int (*s_real_statfs64)(const char *, struct statfs64 *);
int (*s_real_fstatfs)(int, struct statfs *);
int (*s_real_fstatfs64)(int, struct statfs64 *);


static_assert(sizeof(struct stat) == sizeof(struct stat64), "one layout on this machine");
static_assert(sizeof(struct statfs) == sizeof(struct statfs64), "one layout on this machine");

int Stated(int ret, struct stat *pSt)
{
    if (ret == 0) {
        FkSmbStat(pSt);
    }
    return ret;
}

// A look at a path the test swaps right after it (FkSwapAfterLook).
int Looked(int dirfd, const char *szPath, int ret)
{
    FkSwapAfterLook(dirfd, szPath, ret);
    return ret;
}

int Stated64(int ret, struct stat64 *pSt)
{
    return Stated(ret, reinterpret_cast<struct stat *>(pSt));
}

void FsTyped(uint64_t dev, struct statfs *pSt)
{
    FkSmbState *pSmb = Smb();
    if (pSmb == nullptr) {
        return;
    }
    for (const FkSmbFsType &t : pSmb->fsTypes) {
        if (t.used && t.dev == dev) {
            pSt->f_type = static_cast<__fsword_t>(t.magic);
            return;
        }
    }
}

void FsTypedPath(int ret, const char *szPath, struct statfs *pSt)
{
    struct stat st;
    if (ret == 0 && Smb() != nullptr &&
        FkRealSyscall(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(szPath), reinterpret_cast<long>(&st), 0, 0, 0) == 0) {
        FsTyped(st.st_dev, pSt);
    }
}

void FsTypedFd(int ret, int fd, struct statfs *pSt)
{
    struct stat st;
    if (ret == 0 && Smb() != nullptr && FkRealSyscall(SYS_fstat, fd, reinterpret_cast<long>(&st), 0, 0, 0, 0) == 0) {
        FsTyped(st.st_dev, pSt);
    }
}

// The answer a test chose for a served fcntl command.
int SmbAnswer(FkSmbState *pSmb, int cmd)
{
    if (cmd == FK_SMB_FCNTL_SETARCHIVE) {
        return pSmb->archiveErr;
    }
    return cmd >= 0 && cmd < FK_SMB_FCNTL_CMDS ? pSmb->fcntlErr[cmd] : 0;
}

// fcntl 16 sets and 15 clears the archive bit of the descriptor's file; each
// request is recorded with its path.
int ServeArchive(int fd, int cmd)
{
    FkSmbState *pSmb = Smb();
    struct stat st;
    if (FkRealSyscall(SYS_fstat, fd, reinterpret_cast<long>(&st), 0, 0, 0, 0) != 0) {
        return -1;  // EBADF from the kernel
    }
    if (pSmb == nullptr) {
        errno = EINVAL;  // a kernel without the request
        return -1;
    }
    const int err = SmbAnswer(pSmb, cmd);
    const uint32_t i = __atomic_fetch_add(&pSmb->nCalls, 1, __ATOMIC_ACQ_REL);
    if (i < FK_SMB_CALL_LOG) {
        FkSmbCall &call = pSmb->calls[i];
        call.cmd = cmd;
        call.err = err;
        call.dev = st.st_dev;
        call.ino = st.st_ino;
        char szPath[4096];
        const char *szFd = FkFdPath(fd, szPath, sizeof(szPath));
        strncpy(call.szPath, szFd != nullptr ? szFd : "", sizeof(call.szPath) - 1);
        call.szPath[sizeof(call.szPath) - 1] = '\0';
    }
    if (err != 0) {
        errno = err;
        return -1;
    }
    if (cmd == FK_SMB_FCNTL_CLRARCHIVE) {
        FkSmbFile *pFile = FindFile(pSmb, st.st_dev, st.st_ino, false);
        if (pFile != nullptr) {
            __atomic_and_fetch(&pFile->bits, ~FK_SMB_ARCHIVE, __ATOMIC_ACQ_REL);
        }
        return 0;
    }
    FkSmbFile *pFile = FindFile(pSmb, st.st_dev, st.st_ino, true);
    if (pFile == nullptr) {
        errno = ENOSPC;
        return -1;
    }
    const uint32_t bit = cmd == FK_SMB_FCNTL_SETHIDDEN ? FK_SMB_HIDDEN
                         : cmd == FK_SMB_FCNTL_SETSYSTEM ? FK_SMB_SYSTEM
                                                         : FK_SMB_ARCHIVE;
    __atomic_or_fetch(&pFile->bits, bit, __ATOMIC_ACQ_REL);
    return 0;
}

bool Served(int cmd)
{
    return cmd == FK_SMB_FCNTL_SETARCHIVE || cmd == FK_SMB_FCNTL_CLRARCHIVE || cmd == FK_SMB_FCNTL_SETHIDDEN ||
           cmd == FK_SMB_FCNTL_SETSYSTEM;
}

}  // namespace

void FkSmbForget()
{
    g_pSmb = nullptr;
}

void FkSmbStat(struct stat *pSt)
{
    FkSmbState *pSmb = Smb();
    if (pSmb == nullptr) {
        return;
    }
    FkSmbFile *pFile = FindFile(pSmb, pSt->st_dev, pSt->st_ino, false);
    pSt->st_atim.tv_nsec = pFile != nullptr ? __atomic_load_n(&pFile->bits, __ATOMIC_ACQUIRE) : 0;
    pSt->st_ctim.tv_nsec = pFile != nullptr ? __atomic_load_n(&pFile->time4, __ATOMIC_ACQUIRE) : 0;
}

// System call 402 made: the fourth time stamp of the file at the path (a
// link followed, as utime does).
void FkSmbTime4Set(const char *szPath, uint32_t stamp)
{
    FkSmbState *pSmb = Smb();
    struct stat st;
    if (pSmb == nullptr || szPath == nullptr ||
        FkRealSyscall(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(szPath), reinterpret_cast<long>(&st), 0, 0, 0) != 0) {
        return;
    }
    FkSmbFile *pFile = FindFile(pSmb, st.st_dev, st.st_ino, true);
    if (pFile != nullptr) {
        __atomic_store_n(&pFile->time4, stamp, __ATOMIC_RELEASE);
    }
}

// System call 403 made: the hidden bit of the file at the path (a link
// followed, as a path call does) set (17) or cleared (20).
void FkSmbVisibilitySet(const char *szPath, long visibility)
{
    FkSmbState *pSmb = Smb();
    struct stat st;
    if (pSmb == nullptr || szPath == nullptr || (visibility != 17 && visibility != 20) ||
        FkRealSyscall(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(szPath), reinterpret_cast<long>(&st), 0, 0, 0) != 0) {
        return;
    }
    FkSmbFile *pFile = FindFile(pSmb, st.st_dev, st.st_ino, visibility == 17);
    if (pFile == nullptr) {
        return;
    }
    if (visibility == 17) {
        __atomic_or_fetch(&pFile->bits, FK_SMB_HIDDEN, __ATOMIC_ACQ_REL);
    } else {
        __atomic_and_fetch(&pFile->bits, ~FK_SMB_HIDDEN, __ATOMIC_ACQ_REL);
    }
}

// The bonding driver's files are served from fixtures (FkBondPath).
extern "C" {

int stat(const char *szPath, struct stat *pSt)
{
    return Looked(AT_FDCWD, szPath, Stated(REAL(stat)(FkBondPath(szPath), pSt), pSt));
}

int lstat(const char *szPath, struct stat *pSt)
{
    return Looked(AT_FDCWD, szPath, Stated(REAL(lstat)(FkBondPath(szPath), pSt), pSt));
}

int fstatat(int dirfd, const char *szPath, struct stat *pSt, int flags)
{
    return Looked(dirfd, szPath, Stated(REAL(fstatat)(dirfd, FkBondPath(szPath), pSt, flags), pSt));
}

int stat64(const char *szPath, struct stat64 *pSt)
{
    return Looked(AT_FDCWD, szPath, Stated64(REAL(stat64)(FkBondPath(szPath), pSt), pSt));
}

int lstat64(const char *szPath, struct stat64 *pSt)
{
    return Looked(AT_FDCWD, szPath, Stated64(REAL(lstat64)(FkBondPath(szPath), pSt), pSt));
}

int fstatat64(int dirfd, const char *szPath, struct stat64 *pSt, int flags)
{
    return Looked(dirfd, szPath, Stated64(REAL(fstatat64)(dirfd, FkBondPath(szPath), pSt, flags), pSt));
}

int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *pArg = va_arg(ap, void *);
    va_end(ap);
    if (Served(cmd)) {
        return ServeArchive(fd, cmd);
    }
    return REAL(fcntl)(fd, cmd, pArg);
}

int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *pArg = va_arg(ap, void *);
    va_end(ap);
    if (Served(cmd)) {
        return ServeArchive(fd, cmd);
    }
    return REAL(fcntl64)(fd, cmd, pArg);
}

int statfs(const char *szPath, struct statfs *pSt)
{
    const int ret = REAL(statfs)(szPath, pSt);
    FsTypedPath(ret, szPath, pSt);
    return ret;
}

int statfs64(const char *szPath, struct statfs64 *pSt)
{
    const int ret = REAL(statfs64)(szPath, pSt);
    FsTypedPath(ret, szPath, reinterpret_cast<struct statfs *>(pSt));
    return ret;
}

int fstatfs(int fd, struct statfs *pSt)
{
    const int ret = REAL(fstatfs)(fd, pSt);
    FsTypedFd(ret, fd, pSt);
    return ret;
}

int fstatfs64(int fd, struct statfs64 *pSt)
{
    const int ret = REAL(fstatfs64)(fd, pSt);
    FsTypedFd(ret, fd, reinterpret_cast<struct statfs *>(pSt));
    return ret;
}

}  // extern "C"
