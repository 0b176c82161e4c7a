/*
 * Asks the kernel for an interface's MTU through a short-lived datagram socket, which only carries
 * the request. Returns -1 when the name is null or too long, or when the socket or the request
 * fails.
 */
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetGetMTUSetting(const char *szIfName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szIfName, -1);
    if (!orva::NetIfNameFits(szIfName)) {
        ORVA_LOG("interface name is too long");
        return -1;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    struct ifreq ifr;
    orva::NetIfRequest(&ifr, szIfName);
    int mtu = ioctl(fd, SIOCGIFMTU, &ifr) == 0 ? ifr.ifr_mtu : -1;
    close(fd);
    return mtu;
}
