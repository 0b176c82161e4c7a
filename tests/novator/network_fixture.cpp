/*
 * Builds the network side of an old appliance: veth links for the steps to find and the settings
 * files they convert. LinksUp enters a private namespace before it adds links, while AddLinks
 * works in the current one. LayOldNetworkBuild writes its files whole, replacing what was there,
 * and NetworkPaths lists paths for snapshots.
 */
#include "network_fixture.h"

#include "../net/net_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace novatortest {

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kCrontab[] = "/etc/crontab";

}  // namespace

// Collects the commands for all links into one batch, each link added before it is set up. The
// names {"eth0", "bond0"} get the peers mon.p0 and mon.p1; the counter starts at 0 on each call.
void AddLinks(const std::vector<std::string> &names)
{
    std::vector<std::vector<std::string>> cmds;
    int i = 0;
    for (const std::string &name : names) {
        const std::string peer = "mon.p" + std::to_string(i++);  // not listed
        cmds.push_back({"link", "add", name, "type", "veth", "peer", "name", peer});
        cmds.push_back({"link", "set", "dev", name, "up"});
        // A veth end has carrier only while its peer is up as well.
        cmds.push_back({"link", "set", "dev", peer, "up"});
    }
    nettest::IpBatch(cmds);
}

void LinksUp(const std::vector<std::string> &names)
{
    nettest::PrivateNetwork();
    AddLinks(names);
}

const char kOldEth0Rules[] = "[RULE1]\nports=SYS:ftp\n";
const char kOldPppoeRules[] = "[RULE1]\nports=SYS:ssh\n";

// Built on the first call and shared afterwards, so the reference stays valid. "/etc/firewall"
// stands for a whole folder, and /etc/localtime, /etc/TZ and snmpd.conf are listed although
// LayOldNetworkBuild does not lay them.
const std::vector<std::string> &NetworkPaths()
{
    static const std::vector<std::string> paths = {
        kInfo,     kCrontab,    "/etc/ddns.conf",         "/etc/resolv.conf",         "/etc/firewall",
        "/etc/ntp.conf", "/etc/localtime", "/etc/TZ", kRouterConf, "/usr/orva/etc/smb.conf",
        "/usr/orva/etc/snmpd.conf", "/etc/orvaIPs.deny",
    };
    return paths;
}

// The deny record is binary and contains zero bytes, so its string needs the explicit length 8;
// without it the text would end after five bytes.
void LayOldNetworkBuild(const std::string &zone)
{
    WriteFile("/etc/ntp.conf", "driftfile /var/lib/ntp/ntp.drift\nserver time.vendor.example\n"
                               "fudge 127.127.1.0 stratum 10\n");
    WriteFile(kRouterConf, "[192.168.1.1]\nrouter_type=manual\n");
    WriteFile("/etc/hosts.deny", "ftpd: badhost.example.com\n");
    // One old deny record: 10.0.0.1 blocked at time 0x01020304.
    WriteFile("/etc/orvaIPs.deny", std::string("\x01\x02\x03\x04\x0a\x00\x00\x01", 8));
    WriteFile("/usr/orva/etc/smb.conf", "[docs]\n\tpath = /volume1/docs\n\tftp write only = yes\n");
    WriteFile(kInfo, "MTUValue=\"9000\"\nftplowport=\"55536\"\nftphighport=\"65535\"\ntimezone=\"" + zone +
                         "\"\nrun_ntpdate=\"yes\"\ndomain_dns=\"192.168.1.53\"\ndns_mode=\"auto\"\n"
                         "ntpdate_server=\"time.vendor.example\"\nrunupnpportmapping=\"yes\"\n");
    // Runs ntpdate at minute 0 of every fourth hour, with another server than the ntpdate_server
    // key names.
    WriteFile(kCrontab, "SHELL=/bin/sh\n0\t*/4\t*\t*\t*\troot\t/usr/sbin/ntpdate -b pool.time.example\n");
    WriteFile("/etc/ddns.conf", "provider=x\n");
    WriteFile("/etc/resolv.conf", "nameserver\t10.0.0.1\n");
    MkdirP("/etc/firewall");
    WriteFile("/etc/firewall/pppoe.conf", kOldPppoeRules);
    WriteFile("/etc/firewall/eth0.conf", kOldEth0Rules);
}

}  // namespace novatortest
