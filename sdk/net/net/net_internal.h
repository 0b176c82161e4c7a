// Shared pieces of the net module's sources.
#ifndef ORVA_NET_INTERNAL_H
#define ORVA_NET_INTERNAL_H

#include <net/if.h>
#include <string.h>

#include "orva/network.h"

namespace orva {

// A name the MTU requests accept: at most ORVA_NET_IFNAME_MAX characters.
inline bool NetIfNameFits(const char *szIfName)
{
    return strnlen(szIfName, ORVA_NET_IFNAME_MAX + 1) <= ORVA_NET_IFNAME_MAX;
}

// A zeroed interface request naming szIfName (which NetIfNameFits); a name
// of the full 16 characters is left unterminated, as the kernel expects.
inline void NetIfRequest(struct ifreq *pIfr, const char *szIfName)
{
    memset(pIfr, 0, sizeof(*pIfr));
    memcpy(pIfr->ifr_name, szIfName, strnlen(szIfName, sizeof(pIfr->ifr_name)));
}

}  // namespace orva

// ---- interfaces, resolution --------------------------------------------

#include <stddef.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

static_assert(offsetof(ORVANETINFO, szName) == 0);
static_assert(offsetof(ORVANETINFO, abHwAddr) == 16);
static_assert(offsetof(ORVANETINFO, szAddr) == 22);
static_assert(offsetof(ORVANETINFO, running) == 92);
static_assert(offsetof(ORVANETINFO, flags) == 96);
static_assert(offsetof(ORVANETINFO, abUnused) == 100);
static_assert(offsetof(ORVANETINFO, szNetmask) == 112);
static_assert(offsetof(ORVANETCARD, szName) == 8);
static_assert(offsetof(ORVANETCARD, abHwAddr) == 24);
static_assert(offsetof(ORVANETCARD, szIPAddr) == 30);
static_assert(offsetof(ORVANETCARD, szNetmask) == 50);
static_assert(offsetof(ORVANETRESOLVE, family) == 48);

namespace orva {

// The interface-name table of the list.
constexpr int kNetIfTableMax = 32;
constexpr const char *kNetIfcfgDir = "/etc/sysconfig/network-scripts/ifcfg-";
constexpr const char *kNetLeasePrefix = "/etc/dhcpc/dhcpcd-";
constexpr const char *kNetNmbLookup = "/usr/orva/bin/nmblookup";

// The names of the interface table ("/proc/net/dev" form): two header
// lines, then "<blanks><name>:..." per interface; names holding "mon." and
// names that do not fit 16 bytes are skipped, names beyond 32 ignored.
// false on a read error.
bool NetDevNamesRead(FILE *fp, std::vector<std::string> *pNames);

// A name that may form a file path: not empty, no '/', not "." or "..".
inline bool NetIfNamePathSafe(const char *szIfName)
{
    return szIfName[0] != '\0' && strchr(szIfName, '/') == nullptr && strcmp(szIfName, ".") != 0 &&
           strcmp(szIfName, "..") != 0;
}

// The standard output of the NetBIOS lookup of szHost; false when it could
// not be run (or szHost would be read as an option).
bool NetNmbRun(const char *szHost, std::string *pOut);
// The addresses of the answer lines for szHost in the lookup's output, at
// most nMax (each the line's first blank-separated word, up to 31
// characters).
std::vector<std::string> NetNmbAnswers(std::string_view out, const char *szHost, size_t nMax);

}  // namespace orva

#endif
