/*
 * Reads speed and duplex from the driver through the ethtool request and the MTU through
 * ORVANetGetMTUSetting. The MTU comes last, so a result of -1 can still leave new speed and duplex
 * values in the structure.
 */
#include <errno.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetGetEthInfo(ORVAETHINFO *pEthInfo, const char *szIfName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pEthInfo, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szIfName, -1);
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameFits(szIfName), -1);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    orva::ScopeExit closeSocket([fd] { close(fd); });

    struct ethtool_cmd ecmd = {};
    ecmd.cmd = ETHTOOL_GSET;
    struct ifreq ifr;
    orva::NetIfRequest(&ifr, szIfName);
    ifr.ifr_data = reinterpret_cast<char *>(&ecmd);
    if (ioctl(fd, SIOCETHTOOL, &ifr) == 0) {
        uint32_t speed = ethtool_cmd_speed(&ecmd);
        // A speed outside these four is reported as -1: 2500, for example, or the all-ones value a
        // driver gives for an unknown speed.
        pEthInfo->speed = (speed == 10 || speed == 100 || speed == 1000 || speed == 10000) ? static_cast<int32_t>(speed) : -1;
        // 0 is half and 1 is full duplex; the driver's "unknown", 255, becomes -1.
        pEthInfo->duplex = (ecmd.duplex == 0 || ecmd.duplex == 1) ? ecmd.duplex : -1;
    } else if (errno != EOPNOTSUPP) {
        return -1;
    }
    // A driver without ethtool support leaves speed and duplex as they were.
    int mtu = ORVANetGetMTUSetting(szIfName);
    if (mtu <= 0) {
        pEthInfo->mtu = -1;
        return -1;
    }
    pEthInfo->mtu = mtu;
    return 0;
}
