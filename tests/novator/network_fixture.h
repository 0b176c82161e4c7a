// An old build's files of the network, FTP, deny-list, time and service
// steps, and the links those steps find.
#ifndef NOVATOR_TEST_NETWORK_FIXTURE_H
#define NOVATOR_TEST_NETWORK_FIXTURE_H

#include <string>
#include <vector>

namespace novatortest {

inline constexpr const char *kRouterConf = "/etc/portforward/router.conf";

// The rule files of eth0 and of the PPPoE link in the old build.
extern const char kOldEth0Rules[];
extern const char kOldPppoeRules[];

// Interfaces up in a network namespace of their own, each a veth with its
// peer (the peers are not listed to the steps).
void LinksUp(const std::vector<std::string> &names);
// The same interfaces added to the namespace the test is already in.
void AddLinks(const std::vector<std::string> &names);

// The files of an old build, before any of these rows ran: MTU, FTP port,
// zone, NTP and DNS keys written whole into "/etc/orvainfo.conf", the
// ntpdate crontab, an old NTP configuration, a manual router, an FTP deny
// line and an old IPv4 deny record, a write-only FTP share in smb.conf,
// the PPPoE and eth0 firewall rule files.
void LayOldNetworkBuild(const std::string &zone = "Ekaterinberg");

// Every path those rows read or write, for snapshots.
const std::vector<std::string> &NetworkPaths();

}  // namespace novatortest

#endif
