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

// ---- bonding, DNS, default gateway -------------------------------------

#include <sys/types.h>

#include "orva/hash.h"
#include "orva/list.h"

static_assert(offsetof(ORVALINKAGGR, mode) == 16);
static_assert(offsetof(ORVALINKAGGR, nSlaves) == 24);
static_assert(offsetof(ORVALINKAGGR, rgszSlaves) == 28);
static_assert(sizeof(ORVALINKAGGR) == 540);

namespace orva {

constexpr const char *kNetRcNetwork = "/etc/rc.network";
constexpr const char *kNetCopy = "/bin/cp";
constexpr const char *kNetBondProcDir = "/proc/net/bonding";
constexpr const char *kNetResolvStatic = "/etc/resolv.conf.static";
constexpr const char *kNetResolvPPPoE = "/etc/ppp/resolv.conf.pppoe";
constexpr const char *kNetResolvDHCP = "/etc/dhcpc/resolv.conf";

// An interface name that may stand in a record field of cbField bytes and
// form a file path: 1..cbField-1 characters, no '/', not "." or "..".
bool NetIfNameUsable(const char *szName, size_t cbField);
// "/etc/sysconfig/network-scripts/ifcfg-<name>" (plus szSuffix).
std::string NetIfcfgPath(const char *szIfName, const char *szSuffix = "");
// "/bin/cp -f szFrom szTo", waited for: its exit status, or -1.
int NetCopyForced(const char *szFrom, const char *szTo);
// The two key hashes of an ifcfg rewrite (1024 bytes each): false with
// 0x0200 when either cannot be had.
struct NetKeyHashes {
    OLIBSZHASH *pshSet = nullptr;
    OLIBSZHASH *pshRemove = nullptr;
    bool Alloc();
    ~NetKeyHashes();
};

// BONDING_OPTS of modes 1..3 (quotes included), else null.
const char *NetBondOpts(int mode);
// The ports of the kernel's slaves file: the words of its first line
// (split at blanks, tabs and line feeds) pushed onto *ppslSlaves. Their
// count, or -1 with 0x0A00 for an empty file, 0x0200.
int NetBondSlavesRead(FILE *fp, OLIBSZLIST **ppslSlaves);
// The mode of the mode file's first line (1..3; 0 for another mode, which
// is logged). -1 with 0x0A00 for an empty file.
int NetBondModeRead(FILE *fp);
// 1 when the status file names a link partner, else 0.
int NetBondPartnerRead(FILE *fp);

// The ifcfg files (and backups) that a bonding change may touch, as they
// stood: Restore puts back content, owner, mode, presence or absence.
class NetFileSnapshot {
public:
    // false (0x0A00, logged) when a present file cannot be read.
    bool Take(const std::vector<std::string> &paths);
    // false when a file could not be put back (logged; the others are).
    bool Restore() const;

private:
    struct Entry {
        std::string path;
        bool fPresent = false;
        std::string content;
        uid_t uid = 0;
        gid_t gid = 0;
        mode_t mode = 0;
    };
    std::vector<Entry> m_entries;
};
// The ifcfg files and ".saved" backups of the bond and of every port of
// the records (either may be null).
std::vector<std::string> NetBondFiles(const ORVALINKAGGR *pA, const ORVALINKAGGR *pB);

// The default route of a routing table in "/proc/net/route" form: its
// gateway dotted into szGateway (zeroed by the caller) when there is one.
// 0, or -1 (logged) when a line after the header has not its ten fields.
int NetDefaultGatewayRead(FILE *fp, char *szGateway, int cbGateway);

}  // namespace orva

#endif
