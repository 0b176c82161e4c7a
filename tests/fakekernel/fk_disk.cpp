// Disk requests: the ATA IDENTIFY DEVICE drive command (HDIO_DRIVE_CMD) on a
// device "/dev/<name>" is answered from the fixture "/.sandbox/fkdisk/<name>"
// (the 512-byte identify block) when the test laid one; otherwise the real
// kernel answers (a loop device or a file refuses the request).
#include <errno.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>

#include "fakekernel_internal.h"

namespace {

// Laid by the tests' disk harness (sandbox/disk_harness.cpp).
constexpr char kFixtureDir[] = "/.sandbox/fkdisk/";
constexpr unsigned char kAtaIdentifyDevice = 0xEC;
constexpr long kIdentifySize = 512;

}  // namespace

bool FkDiskIoctl(int fd, unsigned long req, void *pArg, int *pRet)
{
    if (req != HDIO_DRIVE_CMD || pArg == nullptr) {
        return false;
    }
    auto *pCmd = static_cast<unsigned char *>(pArg);
    if (pCmd[0] != kAtaIdentifyDevice) {
        return false;
    }
    char szPath[4096];
    const char *szDev = FkFdPath(fd, szPath, sizeof(szPath));
    if (szDev == nullptr || strncmp(szDev, "/dev/", 5) != 0) {
        return false;
    }
    char szFixture[4200];
    snprintf(szFixture, sizeof(szFixture), "%s%s", kFixtureDir, szDev + 5);
    long fdFixture = FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szFixture), O_RDONLY | O_CLOEXEC,
                                   0, 0, 0);
    if (fdFixture < 0) {
        return false;
    }
    long cb = FkRealSyscall(SYS_read, fdFixture, reinterpret_cast<long>(pCmd + 4), kIdentifySize, 0, 0, 0);
    FkRealSyscall(SYS_close, fdFixture, 0, 0, 0, 0, 0);
    if (cb != kIdentifySize) {
        errno = EIO;
        *pRet = -1;
        return true;
    }
    // Status ready and seek complete, no error, one sector transferred.
    pCmd[0] = 0x50;
    pCmd[1] = 0;
    pCmd[2] = 1;
    pCmd[3] = 0;
    *pRet = 0;
    return true;
}
