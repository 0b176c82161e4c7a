// Bonding flags. This kernel has no bonding driver, so the interface-flags
// request is answered by the real kernel and then given the extra flags of
// the fixture "/.sandbox/fknet/<name>" (hexadecimal text), when the test
// laid one for that interface.
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>

#include "fakekernel_internal.h"

#define FK_NET_DIR "/.sandbox/fknet/"

namespace {

// The extra flags laid for the interface, or 0.
unsigned ExtraFlags(const char *szIfName)
{
    char szName[IFNAMSIZ + 1] = {0};
    memcpy(szName, szIfName, IFNAMSIZ);
    if (szName[0] == '\0' || szName[0] == '.' || strchr(szName, '/') != nullptr) {
        return 0;
    }
    char szPath[sizeof(FK_NET_DIR) + IFNAMSIZ + 1];
    strcpy(szPath, FK_NET_DIR);
    strcat(szPath, szName);
    long fd = FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szPath), O_RDONLY | O_CLOEXEC, 0, 0, 0);
    if (fd < 0) {
        return 0;
    }
    char szText[32] = {0};
    FkRealSyscall(SYS_read, fd, reinterpret_cast<long>(szText), sizeof(szText) - 1, 0, 0, 0);
    FkRealSyscall(SYS_close, fd, 0, 0, 0, 0, 0);
    return static_cast<unsigned>(strtoul(szText, nullptr, 16));
}

}  // namespace

bool FkNetIoctl(int fd, unsigned long req, void *pArg, int *pRet)
{
    if (req != SIOCGIFFLAGS || pArg == nullptr) {
        return false;
    }
    struct ifreq *pIfr = static_cast<struct ifreq *>(pArg);
    *pRet = FkRealIoctl(fd, req, pArg);
    if (*pRet == 0) {
        const int saved = errno;
        pIfr->ifr_flags = static_cast<short>(static_cast<unsigned short>(pIfr->ifr_flags) | ExtraFlags(pIfr->ifr_name));
        errno = saved;
    }
    return true;
}
