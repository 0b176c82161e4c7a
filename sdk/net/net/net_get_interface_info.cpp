/*
 * Lists the interfaces that are up: names come from /proc/net/dev, and flags and addresses from
 * kernel requests over one socket. Loopback, point-to-point and bridge port interfaces are left
 * out, and kind can exclude bond masters or slaves as well. A filled list goes through
 * NetIfListRemoveNames and is then sorted, so its indexes follow name order. With a null rgInfo
 * the entries are just counted, without that last filter.
 */
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"

namespace {

// Plain byte order, so eth10 comes before eth2.
int CompareNames(const void *pv1, const void *pv2)
{
    return strncmp(static_cast<const ORVANETINFO *>(pv1)->szName, static_cast<const ORVANETINFO *>(pv2)->szName,
                   sizeof(ORVANETINFO::szName));
}

// The dotted IPv4 address of an interface request's address field.
void Dotted(const struct sockaddr &sa, char *szOut, size_t cbOut)
{
    // Copied into a structure of the right type instead of casting the reference, which would
    // break the aliasing rules.
    struct sockaddr_in sin;
    memcpy(&sin, &sa, sizeof(sin));
    char szAddr[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &sin.sin_addr, szAddr, sizeof(szAddr));
    snprintf(szOut, cbOut, "%s", szAddr);
}

}  // namespace

extern "C" int OLIBNetGetInterfaceInfo(ORVANETINFO *rgInfo, int nMax, int kind)
{
    ORVA_CHECK_ARG_QUIET(nMax >= 0, -1);
    ORVA_CHECK_ARG_QUIET(kind != 0 && kind != 4, -1);

    std::vector<std::string> names;
    {
        FILE *fp = fopen("/proc/net/dev", "re");
        if (fp == nullptr) {
            return -1;
        }
        const bool fRead = orva::NetDevNamesRead(fp, &names);
        fclose(fp);
        if (!fRead) {
            return -1;
        }
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    orva::ScopeExit closeSocket([fd] { close(fd); });

    short excluded = IFF_LOOPBACK | IFF_POINTOPOINT;
    // The ports kind drops bond masters and keeps their slaves; the addressed kind does the
    // reverse. Other kinds keep both.
    if (kind == ORVA_NET_KIND_PORTS) {
        excluded |= IFF_MASTER;
    } else if (kind == ORVA_NET_KIND_ADDRESSED) {
        excluded |= IFF_SLAVE;
    }
    int nCount = 0;
    for (const std::string &name : names) {
        // The cut comes before the sort, so a table that is too small holds the first matches in
        // the kernel's order, not the first by name.
        if (nCount >= nMax) {
            break;
        }
        struct ifreq ifr = {};
        // NetDevNamesRead passes on names of at most 15 characters, so none is cut here.
        snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", name.c_str());
        if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0 || (ifr.ifr_flags & IFF_UP) == 0 || (ifr.ifr_flags & excluded) != 0 ||
            ORVANetIsBridgePort(name.c_str()) != 0) {
            continue;
        }
        if (rgInfo != nullptr) {
            ORVANETINFO *pInfo = &rgInfo[nCount];
            // Saved before the next request: the fields of an ifreq share a union, and the
            // hardware address would overwrite the flags.
            const short flags = ifr.ifr_flags;
            snprintf(pInfo->szName, sizeof(pInfo->szName), "%s", name.c_str());
            pInfo->running = (flags & IFF_RUNNING) != 0 ? 2 : 0;
            pInfo->flags = flags;  // sign-extended from 16 bits
            // A failed query here or below keeps the entry and leaves its field as the caller
            // passed it, as for an interface without an address.
            if (ioctl(fd, SIOCGIFHWADDR, &ifr) == 0) {
                memcpy(pInfo->abHwAddr, ifr.ifr_hwaddr.sa_data, sizeof(pInfo->abHwAddr));
            }
            if (ioctl(fd, SIOCGIFADDR, &ifr) == 0) {
                Dotted(ifr.ifr_addr, pInfo->szAddr, sizeof(pInfo->szAddr));
            }
            if (ioctl(fd, SIOCGIFNETMASK, &ifr) == 0) {
                Dotted(ifr.ifr_netmask, pInfo->szNetmask, sizeof(pInfo->szNetmask));
            }
        }
        ++nCount;
    }
    if (rgInfo != nullptr) {
        NetIfListRemoveNames(rgInfo, &nCount, nullptr, 0);
        qsort(rgInfo, static_cast<size_t>(nCount), sizeof(*rgInfo), CompareNames);
    }
    return nCount;
}
