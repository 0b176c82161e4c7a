// Shared pieces of the stand-in kernel's sources.
#ifndef FAKEKERNEL_INTERNAL_H
#define FAKEKERNEL_INTERNAL_H

#include <dlfcn.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "fakekernel_state.h"

// The shared state (fakekernel_state.h), or null outside a root.
FkState *FkStateGet();

// The fault engine: the errno to fail a call with, or 0.
int FkCheckPath(FkOp op, const char *szPath);
int FkCheckFd(FkOp op, int fd);
// The path a descriptor was opened on (inside the root), or null.
const char *FkFdPath(int fd, char *szBuf, size_t cbBuf);
// The real ioctl and syscall.
int FkRealIoctl(int fd, unsigned long req, void *pArg);
long FkRealSyscall(long n, long a1, long a2, long a3, long a4, long a5, long a6);

// Served requests. Each returns true when it served the request (its result
// in *pRet, errno set on failure), false to pass it on.
bool FkMtdIoctl(int fd, unsigned long req, void *pArg, int *pRet);    // fk_mtd.cpp
bool FkDiskIoctl(int fd, unsigned long req, void *pArg, int *pRet);   // fk_disk.cpp
bool FkSyscall(long n, const long *pArgs, long *pRet);                // fk_mtd.cpp
bool FkMdIoctl(int fd, unsigned long req, void *pArg, int *pRet);     // fk_md.cpp

// Stand-in flash partitions (fk_mtd.cpp): the partition a descriptor or a
// path stands for, or -1 (cheap when no flash is laid out); the NOR write of
// cb bytes at off (off < 0: at the file position, which advances), giving
// the count written or -1 with errno.
int FkFlashPartFd(int fd);
int FkFlashPartAt(int dirfd, const char *szPath);
ssize_t FkFlashWrite(int part, int fd, const void *pBuf, size_t cb, off_t off);

// Bonding flags added to the kernel's interface flags (fk_net.cpp).
bool FkNetIoctl(int fd, unsigned long req, void *pArg, int *pRet);

// The bonding driver's files: the fixture path standing for szPath, or
// szPath itself (fk_bonding_files.cpp).
const char *FkBondPath(const char *szPath);
// Probes the lock of a file about to be replaced by a rename (fk_rename_probe.cpp).
void FkRenameProbe(const char *szNew);
// Renames a replacement over a path just opened, once, when the test asks (fk_rename_probe.cpp).
void FkRenameAfterOpen(const char *szPath, long fd);
// Exchanges a path just looked at (ret 0) with another name, once, when the test asks (fk_rename_probe.cpp).
void FkSwapAfterLook(int dirfd, const char *szPath, int ret);
// The act after a call (fk_after_call.cpp): whether the switch is laid for
// this kind of call (cheap when it is not), then, once the call on the file
// at szPath (fd: its descriptor if still open, else -1) is made, the count
// and, at the call asked for, the act.
// FK_BEFORE_RENAME, FK_BEFORE_CHMOD, FK_BEFORE_OPEN and FK_BEFORE_CHOWN act
// before the call instead (the old name of a rename), so that another
// process's act lands right before it; FK_AFTER_RENAME acts once a rename is
// done, on its new name.
enum FkAfterCallOp {
    FK_AFTER_CLOSE,
    FK_AFTER_FSYNC,
    FK_AFTER_FUTIMENS,
    FK_AFTER_UNLINK,
    FK_BEFORE_RENAME,
    FK_BEFORE_CHMOD,
    FK_AFTER_MKDIR,
    FK_AFTER_READDIR,
    FK_AFTER_OPENDIR,
    FK_BEFORE_OPEN,
    FK_BEFORE_CHOWN,
    FK_AFTER_RENAME
};
bool FkAfterCallLaid(FkAfterCallOp op);
void FkAfterCall(FkAfterCallOp op, const char *szPath, int fd);
// SMB bits into the word after the access time of a stat result (fk_smbbits.cpp).
struct stat;
void FkSmbStat(struct stat *pSt);
// A successful call 402: the fourth time stamp of the file at szPath.
void FkSmbTime4Set(const char *szPath, uint32_t stamp);
// A successful call 403: the hidden bit of the file at szPath set (17) or
// cleared (20).
void FkSmbVisibilitySet(const char *szPath, long visibility);

// The cut switch (fk_cut.cpp): numbers a mutating call on a file of the
// descriptor, or on the name dirfd/szPath (a rename's new name in szNew),
// when the switch counts it. Returns 0 to make the call or an errno to fail
// it; never returns when the run is cut there.
enum FkCutOp { FK_CUT_WRITE, FK_CUT_FLUSH, FK_CUT_FSYNC, FK_CUT_RENAME, FK_CUT_UNLINK, FK_CUT_TRUNCATE };
int FkCutFd(FkCutOp op, int fd);
int FkCutPath(FkCutOp op, int dirfd, const char *szPath, int dirNew = AT_FDCWD, const char *szNew = nullptr);
// The fixed random switch (fk_random.cpp): the file standing for szPath.
const char *FkRandomPath(const char *szPath);

// How far skipped waits moved the monotonic clocks on (fk_sleep.cpp).
int64_t FkSleepMovedNs();

// Each source forgets the state files it mapped or found missing, so that
// they are looked up again in the root the process now lives in.
void FkClockForget();   // fk_clock.cpp
void FkFlashForget();   // fk_mtd.cpp
void FkSleepForget();   // fk_sleep.cpp
void FkSmbForget();     // fk_smbbits.cpp

// The next definition of a wrapped library call, looked up once.
template <typename T>
T FkNext(T &pfn, const char *szName)
{
    if (pfn == nullptr) {
        pfn = reinterpret_cast<T>(dlsym(RTLD_NEXT, szName));
    }
    return pfn;
}
#define REAL(name) FkNext(s_real_##name, #name)

#endif
