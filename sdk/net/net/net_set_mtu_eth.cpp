/*
 * Sets an interface's MTU on the running system through an ioctl, returning 0 or -1.
 */
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetSetMTUEth(const char *szMtu, const char *szIfName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szMtu, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szIfName, -1);
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameFits(szIfName), -1);
    char szMaster[ORVA_NET_IFNAME_MAX] = {0};
    ORVANetMasterIfGet(szIfName, szMaster);

    // Leading digits; a text without any asks for 0, which the kernel refuses.
    long mtu = strtol(szMtu, nullptr, 10);
    // The socket only carries the interface request to the kernel; no traffic passes over it.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    struct ifreq ifr;
    orva::NetIfRequest(&ifr, szIfName);
    // Where long has 64 bits, a plain cast would turn 4294968796 into a valid 1500; the clamp
    // makes it INT_MAX.
    ifr.ifr_mtu = mtu > INT_MAX ? INT_MAX : mtu < INT_MIN ? INT_MIN : static_cast<int>(mtu);
    int ret = ioctl(fd, SIOCSIFMTU, &ifr) == 0 ? 0 : -1;
    close(fd);
    return ret;
}
