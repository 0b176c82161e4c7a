/*
 * Reads an interface's IPv4 address and netmask with two requests on a temporary socket, returning
 * 1 on success and 0 otherwise. Both outputs are written together after both requests succeed, so
 * a failure leaves the caller's values untouched.
 */
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net_internal.h"

extern "C" int ORVANetIfAddrMaskGet(const char *szIfName, uint32_t *puAddr, uint32_t *puNetmask)
{
    if (szIfName == nullptr || puAddr == nullptr || puNetmask == nullptr) {
        return 0;
    }
    struct ifreq ifr = {};
    // The name and its terminator must fit the request.
    if (strlen(szIfName) >= sizeof(ifr.ifr_name)) {
        return 0;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    strcpy(ifr.ifr_name, szIfName);
    int ret = 0;
    struct sockaddr_in sinAddr;
    if (ioctl(fd, SIOCGIFADDR, &ifr) == 0) {
        // The address and the netmask share one union in the request, so the address must be
        // copied out before the next ioctl overwrites it.
        memcpy(&sinAddr, &ifr.ifr_addr, sizeof(sinAddr));
        if (ioctl(fd, SIOCGIFNETMASK, &ifr) == 0) {
            struct sockaddr_in sinMask;
            // Both results stay in network byte order.
            memcpy(&sinMask, &ifr.ifr_netmask, sizeof(sinMask));
            *puAddr = sinAddr.sin_addr.s_addr;
            *puNetmask = sinMask.sin_addr.s_addr;
            ret = 1;
        }
    }
    close(fd);
    return ret;
}
