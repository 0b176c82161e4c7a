// Software-RAID (md) nodes. This machine has no md driver, so the harness
// makes "/dev/md2" a plain file with a fixture "/.sandbox/fkmd/md2": opening
// it succeeds, fstat reports the block node's type and numbers, and the
// array-information and size requests answer the fixture (or its errno).
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>

#include <dlfcn.h>

#include "fakekernel_internal.h"
#include "fk_md_fixture.h"

namespace {

// The fixture of the node a descriptor is open on, if any.
bool FixtureOf(int fd, FkMdFixture *pFix)
{
    char szPath[4096];
    const char *szDev = FkFdPath(fd, szPath, sizeof(szPath));
    if (szDev == nullptr || strncmp(szDev, "/dev/", 5) != 0) {
        return false;
    }
    char szFixture[4200];
    snprintf(szFixture, sizeof(szFixture), "%s%s", FK_MD_DIR, szDev + 5);
    long fdFix = FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szFixture), O_RDONLY | O_CLOEXEC, 0, 0, 0);
    if (fdFix < 0) {
        return false;
    }
    long cb = FkRealSyscall(SYS_read, fdFix, reinterpret_cast<long>(pFix), sizeof(*pFix), 0, 0, 0);
    FkRealSyscall(SYS_close, fdFix, 0, 0, 0, 0, 0);
    return cb == static_cast<long>(sizeof(*pFix)) && pFix->magic == FK_MD_MAGIC;
}

void AsNode(const FkMdFixture &fix, struct stat *pSt)
{
    pSt->st_mode = S_IFBLK | (pSt->st_mode & 07777);
    pSt->st_rdev = makedev(fix.major, fix.minor);
    pSt->st_size = 0;
}

int (*s_real_fstat)(int, struct stat *);
int (*s_real_fstat64)(int, struct stat64 *);

}  // namespace

bool FkMdIoctl(int fd, unsigned long req, void *pArg, int *pRet)
{
    if (req != GET_ARRAY_INFO && req != BLKGETSIZE64) {
        return false;
    }
    FkMdFixture fix;
    if (!FixtureOf(fd, &fix)) {
        return false;
    }
    const int err = req == GET_ARRAY_INFO ? fix.infoErr : fix.sizeErr;
    if (err != 0) {
        errno = err;
        *pRet = -1;
        return true;
    }
    if (req == GET_ARRAY_INFO) {
        memcpy(pArg, &fix.info, sizeof(fix.info));
    } else {
        memcpy(pArg, &fix.cbSize, sizeof(fix.cbSize));
    }
    *pRet = 0;
    return true;
}

extern "C" {

int fstat(int fd, struct stat *pSt)
{
    if (s_real_fstat == nullptr) {
        s_real_fstat = reinterpret_cast<int (*)(int, struct stat *)>(dlsym(RTLD_NEXT, "fstat"));
    }
    int ret = s_real_fstat(fd, pSt);
    FkMdFixture fix;
    if (ret == 0 && S_ISREG(pSt->st_mode) && FixtureOf(fd, &fix)) {
        AsNode(fix, pSt);
    }
    if (ret == 0) FkSmbStat(pSt);  // SMB bits
    return ret;
}

int fstat64(int fd, struct stat64 *pSt)
{
    if (s_real_fstat64 == nullptr) {
        s_real_fstat64 = reinterpret_cast<int (*)(int, struct stat64 *)>(dlsym(RTLD_NEXT, "fstat64"));
    }
    int ret = s_real_fstat64(fd, pSt);
    FkMdFixture fix;
    if (ret == 0 && S_ISREG(pSt->st_mode) && FixtureOf(fd, &fix)) {
        static_assert(sizeof(struct stat) == sizeof(struct stat64), "one layout on this machine");
        AsNode(fix, reinterpret_cast<struct stat *>(pSt));
    }
    if (ret == 0) FkSmbStat(reinterpret_cast<struct stat *>(pSt));  // SMB bits
    return ret;
}

}  // extern "C"
