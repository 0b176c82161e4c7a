// Bonding: the bond's state read from the driver's files, and a bond made,
// changed and removed through the interface configuration files, the
// network restart and the "net/ifname_change" plugins.
#include <net/if.h>
#include <string.h>

#include <string>
#include <vector>

#include "bond_harness.h"
#include "net_harness.h"
#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/harness.h"
#include "sandbox/plugin_harness.h"

using namespace orvatest;
using namespace bondtest;

namespace {

const char kRcNetwork[] = "/etc/rc.network";
const char kEvent[] = "net/ifname_change";

// The removal test compares eth0's file with this text byte for byte, so the order of the keys
// matters here. The address block is the one BondFile carries, because eth0 hands it to the bond
// and gets it back.
const char kEth0Plain[] =
    "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\nNETWORK=192.168.1.0\n"
    "BROADCAST=192.168.1.255\nONBOOT=yes\n";
// The removal test expects this text for eth1 although PortFile holds no trace of DHCP: the ports
// after the first come back as DHCP interfaces.
const char kEth1Plain[] = "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n";

// The double quotes belong to the value in the file. Only the active-backup options name a
// primary, which is the first port.
const char kOptsActiveBackup[] = "\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\"";
const char kOptsBalanceAlb[] = "\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"";

// The keys stand in file order here, while kBond0Made lists them sorted; compare a rewritten file
// with the latter through SortedLines.
std::string BondFile(const std::string &opts)
{
    return "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\nNETWORK=192.168.1.0\n"
           "BROADCAST=192.168.1.255\nONBOOT=yes\nUSERCTL=no\nBONDING_OPTS=" +
           opts + "\n";
}
std::string PortFile(const std::string &port)
{
    return "DEVICE=" + port + "\nBOOTPROTO=none\nONBOOT=yes\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n";
}

// The files of a fresh active-backup bond0 over eth0 and eth1, sorted.
const char kBond0Made[] =
    "BONDING_OPTS=\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\"\n"
    "BOOTPROTO=static\nBROADCAST=192.168.1.255\nDEVICE=bond0\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n"
    "NETWORK=192.168.1.0\nONBOOT=yes\nUSERCTL=no\n";
// Already in the order SortedLines gives. No address key is left, since the address moves to the
// bond.
const char kEth0Made[] = "BOOTPROTO=none\nDEVICE=eth0\nMASTER=bond0\nONBOOT=yes\nSLAVE=yes\nUSERCTL=no\n";
const char kEth1Made[] = "BOOTPROTO=none\nDEVICE=eth1\nMASTER=bond0\nONBOOT=yes\nSLAVE=yes\nUSERCTL=no\n";

// Builds a record to pass in or to compare with. The names are copied with strcpy, so each must
// fit its field together with the terminating zero.
ORVALINKAGGR Aggr(int mode, const std::vector<std::string> &slaves, const char *szBond = "bond0")
{
    ORVALINKAGGR aggr;
    // Clearing the whole record first gives unused slots and padding a known value, which the
    // memcmp in the ReadsTheDriversFiles test depends on.
    memset(&aggr, 0, sizeof(aggr));
    strcpy(aggr.szBondName, szBond);
    aggr.mode = mode;
    aggr.nSlaves = static_cast<int32_t>(slaves.size());
    // nSlaves keeps the full count even if the list is longer than the array; only the copying
    // stops at the array's end.
    for (size_t i = 0; i < slaves.size() && i < ORVA_LINKAGGR_SLAVES_MAX; ++i) {
        strcpy(aggr.rgszSlaves[i], slaves[i].c_str());
    }
    return aggr;
}

std::vector<std::string> Slaves(const ORVALINKAGGR &aggr)
{
    std::vector<std::string> v;
    for (int i = 0; i < aggr.nSlaves; ++i) {
        v.emplace_back(aggr.rgszSlaves[i]);
    }
    return v;
}

// Each call of the stand-in as its arguments after the program's name.
std::vector<std::string> Calls(const std::string &path)
{
    std::vector<std::string> v;
    for (const FakeCall &call : FakeProgramCalls(path)) {
        std::string s;
        // Starts at 1 to skip the program's name: {"/etc/rc.network", "stop", "bond0"} becomes
        // "stop bond0".
        for (size_t i = 1; i < call.argv.size(); ++i) {
            s += (i > 1 ? " " : "") + call.argv[i];
        }
        v.push_back(s);
    }
    return v;
}

// The restart stand-in notes which files stood at each of its calls.
void InstallRcNetwork()
{
    FakeProgram rc;
    // Puts the names on one line, each followed by a space, hence the space before each line feed
    // in the expected text. Appending keeps the stop and the start in the order they ran.
    rc.script = "echo \"$1: $(cd /etc/sysconfig/network-scripts && ls | tr '\\n' ' ')\" >> /tmp/rc.seen";
    InstallFakeProgram(kRcNetwork, rc);
}

// The plugin's calls as action and the event's arguments.
std::vector<std::string> PluginRuns(const std::string &plugin)
{
    std::vector<std::string> runs;
    for (const FakeCall &call : PluginActionCalls(plugin)) {
        std::string s = call.argv.size() > 1 ? call.argv[1] : "";
        for (const auto &[name, value] : call.env) {
            // rfind with position 0 is a prefix test, so it takes IFNAME_1 and IFNAME_NUM alike,
            // and the rest of the environment is dropped. The pairs keep the order of call.env,
            // and the expected strings have them sorted by name.
            if (name.rfind("ORIGIN_IFNAME", 0) == 0 || name.rfind("IFNAME", 0) == 0 || name == "RESULT") {
                s += " " + name + "=" + value;
            }
        }
        runs.push_back(s);
    }
    return runs;
}

// Lays both views of a bond0 over eth0 and eth1: what the driver reports and what the files
// configure. The two arguments are independent, so a test can let them disagree. No status file is
// laid, which makes an 802.3ad bond read as having no partner.
void LayBonded(const char *szModeLine, const char *szOpts)
{
    BondSlavesFile("bond0", "eth0 eth1\n");
    BondModeFile("bond0", szModeLine);
    WriteIfcfg("bond0", BondFile(szOpts));
    WriteIfcfg("eth0", PortFile("eth0"));
    WriteIfcfg("eth1", PortFile("eth1"));
}

}  // namespace

// Runs a table of file contents through the getter. A missing or empty slaves file means that the
// interface is no bond, which succeeds with mode 0 and still leaves an error code; a missing or
// empty mode file on an interface that has ports is a failure.
TEST(LinkAggrGet, ReadsTheDriversFiles)
{
    std::string ports33;
    std::vector<std::string> sorted32;
    for (int i = 0; i < 33; ++i) {
        ports33 += "eth" + std::to_string(i) + " ";
        if (i < 32) {
            sorted32.push_back("eth" + std::to_string(i));
        }
    }
    // Text order, not number order: eth0, eth1, eth10 to eth19, eth2, eth20 and so on. The getter
    // is expected to sort the same way.
    std::sort(sorted32.begin(), sorted32.end());
    // Cuts at the last "eth32", leaving "eth0 " up to "eth31 ", the longest list that is accepted.
    const std::string ports32 = ports33.substr(0, ports33.rfind("eth32"));
    const char kPartner[] = "Bonding Mode: IEEE 802.3ad Dynamic link aggregation\n\n802.3ad info\n"
                            "Active Aggregator Info:\n\tAggregator ID: 1\n\tPartner Mac Address: 00:11:22:33:44:55\n";
    const char kNoPartner[] = "802.3ad info\nActive Aggregator Info:\n\tPartner Mac Address: 00:00:00:00:00:00\n";
    const char *szNone = nullptr;  // file not laid
    struct Case {
        const char *szName;
        const char *szSlaves;
        const char *szMode;
        const char *szStatus;
        int ret;
        // 1 is 802.3ad, 2 balance-alb and 3 active-backup; 0 stands for no bond, no ports or a
        // mode that is not supported.
        int mode;
        // Set only for 802.3ad, when the partner's address is all zeros or there is no status file
        // to read it from.
        int fNoPartner;
        std::vector<std::string> slaves;
        uint32_t code;  // 0: not looked at
    } rgCase[] = {
        {"802.3ad with a partner", "eth0 eth1\n", "802.3ad 4\n", kPartner, 0, 1, 0, {"eth0", "eth1"}, 0},
        {"802.3ad, partner of zeros", "eth0 eth1\n", "802.3ad 4\n", kNoPartner, 0, 1, 1, {"eth0", "eth1"}, 0},
        // Only the line feed is cut: the last line may have none.
        {"802.3ad, zeros on a last line", "eth0 eth1\n", "802.3ad 4\n", "\tPartner Mac Address: 00:00:00:00:00:00", 0, 1,
         1, {"eth0", "eth1"}, 0},
        {"802.3ad, no status file", "eth0 eth1\n", "802.3ad 4\n", szNone, 0, 1, 1, {"eth0", "eth1"}, 0},
        {"balance-alb", "eth0 eth1\n", "balance-alb 6\n", szNone, 0, 2, 0, {"eth0", "eth1"}, 0},
        {"active-backup", "eth0 eth1\n", "active-backup 1\n", szNone, 0, 3, 0, {"eth0", "eth1"}, 0},
        {"unknown mode", "eth0 eth1\n", "balance-rr 0\n", szNone, 0, 0, 0, {"eth0", "eth1"}, 0},
        {"no slaves file", szNone, "active-backup 1\n", szNone, 0, 0, 0, {}, 0x0900},
        {"empty slaves file", "", "active-backup 1\n", szNone, 0, 0, 0, {}, 0x0A00},
        {"no ports", "\n", "active-backup 1\n", szNone, 0, 0, 0, {}, 0},
        {"a port twice", "eth0 eth1 eth0\n", "active-backup 1\n", szNone, -1, 0, 0, {}, 0xBB00},
        {"33 ports", ports33.c_str(), "active-backup 1\n", szNone, -1, 0, 0, {}, 0xBD00},
        {"32 ports", ports32.c_str(), "active-backup 1\n", szNone, 0, 3, 0, sorted32, 0},
        {"sorted", "eth1 eth0\tbond-x\n", "active-backup 1\n", szNone, 0, 3, 0, {"bond-x", "eth0", "eth1"}, 0},
        {"no mode file", "eth0 eth1\n", szNone, szNone, -1, 0, 0, {}, 0x0900},
        {"empty mode file", "eth0 eth1\n", "", szNone, -1, 0, 0, {}, 0x0A00},
    };
    int n = 0;
    for (const Case &c : rgCase) {
        SCOPED_TRACE(c.szName);
        // Each case has a bond name of its own, so files laid by an earlier case cannot stand in
        // for one that this case leaves out.
        const std::string bond = "bond" + std::to_string(n++);
        if (c.szSlaves != nullptr) {
            BondSlavesFile(bond, c.szSlaves);
        }
        if (c.szMode != nullptr) {
            BondModeFile(bond, c.szMode);
        }
        if (c.szStatus != nullptr) {
            BondStatusFile(bond, c.szStatus);
        }
        ORVALINKAGGR aggr;
        // Filled with a pattern so that a byte the getter does not write shows up in the memcmp
        // below.
        memset(&aggr, 0x5A, sizeof(aggr));
        const size_t mark = SyslogMark();
        // Cleared so that a code left by the previous case cannot satisfy the check.
        OLIBCErrSet(0);
        ASSERT_EQ(ORVANetLinkAggrGet(bond.c_str(), &aggr), c.ret);
        if (c.code != 0) {
            EXPECT_EQ(OLIBCErrGet(), c.code);
        }
        // After a failure the content of the record is not compared.
        if (c.ret != 0) {
            continue;
        }
        // Whole records: unused bytes are zero.
        ORVALINKAGGR expected = Aggr(c.mode, c.slaves, bond.c_str());
        expected.fNoPartner = c.fNoPartner;
        // An unsupported mode is no error: the call returns 0 with the ports filled in and mode 0,
        // and the log is the only place that tells why. The logged text has lost its line feed.
        if (c.mode == 0 && std::string(c.szName) == "unknown mode") {
            EXPECT_TRUE(SyslogHas(mark, "<any>:<digits> Non-supported bonding mode [balance-rr 0]"));
        }
        EXPECT_EQ(Slaves(aggr), c.slaves);
        EXPECT_EQ(aggr.mode, c.mode);
        EXPECT_EQ(aggr.fNoPartner, c.fNoPartner);
        // The checks before this one name the field that differs; this one also covers the bond's
        // name, the unused slots and the padding.
        EXPECT_EQ(memcmp(&aggr, &expected, sizeof(aggr)), 0);
    }
}

TEST(LinkAggrGet, RefusesNamesThatAreNoInterface)
{
    ORVALINKAGGR aggr;
    // The last name has 16 characters, one more than an interface name may have, as IFNAMSIZ is 16
    // with the terminating zero.
    for (const char *szName : {"", "..", "a/b", "bond0123456789ab"}) {
        SCOPED_TRACE(szName);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANetLinkAggrGet(szName, &aggr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    EXPECT_EQ(ORVANetLinkAggrGet(nullptr, &aggr), -1);
    EXPECT_EQ(ORVANetLinkAggrGet("bond0", nullptr), -1);
}

// The names go in unsorted and each add puts its name in its sorted place, so an index from
// LinkAggrSlaveFind holds only until the next add. Here bond1 ends at 0 and eth2 at 3.
TEST(LinkAggrSlaves, AddKeepsOrderAndFindSearches)
{
    ORVALINKAGGR aggr = Aggr(3, {});
    for (const char *szName : {"eth2", "eth0", "bond1", "eth1"}) {
        ASSERT_EQ(LinkAggrSlaveAdd(&aggr, szName), 0);
    }
    EXPECT_EQ(Slaves(aggr), (std::vector<std::string>{"bond1", "eth0", "eth1", "eth2"}));
    // A second add of the same name is refused with the code the getter gives for a port listed
    // twice.
    EXPECT_EQ(LinkAggrSlaveAdd(&aggr, "eth1"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xBB00u);
    EXPECT_EQ(LinkAggrSlaveFind(&aggr, "eth2"), 3);
    EXPECT_EQ(LinkAggrSlaveFind(&aggr, "bond1"), 0);
    EXPECT_EQ(LinkAggrSlaveFind(&aggr, "eth3"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xBC00u);
    EXPECT_EQ(LinkAggrSlaveAdd(&aggr, "eth0123456789abc"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(LinkAggrSlaveAdd(nullptr, "eth0"), -1);
    EXPECT_EQ(LinkAggrSlaveFind(&aggr, nullptr), -1);
}

// No address is set here; the answer follows from the flags and from which interfaces are up. eth2
// exists from the start but is down, so it does not count in the first check. Once up, it is
// neither master nor slave, and the answer turns to 0.
TEST(IsBonding, OnlyBond0AloneCarriesAddresses)
{
    nettest::PrivateNetwork();
    nettest::IpBatch({{"link", "add", "bond0", "type", "veth", "peer", "name", "mon.pb"},
                      {"link", "add", "eth0", "type", "veth", "peer", "name", "mon.p0"},
                      {"link", "add", "eth1", "type", "veth", "peer", "name", "mon.p1"},
                      {"link", "add", "eth2", "type", "veth", "peer", "name", "mon.p2"},
                      {"link", "set", "dev", "bond0", "up"},
                      {"link", "set", "dev", "eth0", "up"},
                      {"link", "set", "dev", "eth1", "up"}});
    // The links are veth pairs, which do not carry the bonding flags themselves, so the flags are
    // added by hand.
    nettest::ExtraIfFlags("bond0", IFF_MASTER);
    nettest::ExtraIfFlags("eth0", IFF_SLAVE);
    nettest::ExtraIfFlags("eth1", IFF_SLAVE);
    EXPECT_EQ(ORVANetIsBonding(), 1);
    nettest::LinkUp("eth2");
    EXPECT_EQ(ORVANetIsBonding(), 0);
}

TEST(LinkAggrSet, CreationWritesTheBondAndItsPorts)
{
    // Port keys left over in the first port's file do not reach the bond.
    WriteIfcfg("eth0", std::string(kEth0Plain) + "MASTER=bond9\nSLAVE=no\n");
    WriteIfcfg("eth1", kEth1Plain);
    InstallRcNetwork();
    const std::string plugin = InstallPlugin(kEvent, "rec", "1.0");
    ORVALINKAGGR aggr = Aggr(3, {"eth0", "eth1"});

    ASSERT_EQ(ORVANetLinkAggrSet(&aggr), 0);

    // The bond takes over the address settings of eth0, the first port. eth1's DHCP setting is
    // dropped, and the stale MASTER and SLAVE values in eth0's file are replaced.
    EXPECT_EQ(SortedLines(ReadFile(IfcfgPath("bond0"))), kBond0Made);
    EXPECT_EQ(SortedLines(ReadFile(IfcfgPath("eth0"))), kEth0Made);
    EXPECT_EQ(SortedLines(ReadFile(IfcfgPath("eth1"))), kEth1Made);
    // No backup may remain after a creation that succeeded.
    EXPECT_FALSE(FileExists(IfcfgPath("eth0.saved")));
    EXPECT_FALSE(FileExists(IfcfgPath("eth1.saved")));
    // Both calls name the bond first and then its ports, even though bond0 has no file yet at the
    // stop.
    EXPECT_EQ(Calls(kRcNetwork), (std::vector<std::string>{"stop bond0 eth0 eth1", "start bond0 eth0 eth1"}));
    // The files change between the stop and the start.
    EXPECT_EQ(ReadFile("/tmp/rc.seen"),
              "stop: ifcfg-eth0 ifcfg-eth1 \nstart: ifcfg-bond0 ifcfg-eth0 ifcfg-eth1 \n");
    // The origin names are the interfaces before the change and the plain names those after it.
    // RESULT is already 0 in the "--pre" call, before there is any outcome.
    EXPECT_EQ(PluginRuns(plugin),
              (std::vector<std::string>{
                  "--pre IFNAME_1=bond0 IFNAME_NUM=1 ORIGIN_IFNAME_1=eth0 ORIGIN_IFNAME_2=eth1 ORIGIN_IFNAME_NUM=2 "
                  "RESULT=0",
                  "--post IFNAME_1=bond0 IFNAME_NUM=1 ORIGIN_IFNAME_1=eth0 ORIGIN_IFNAME_2=eth1 ORIGIN_IFNAME_NUM=2 "
                  "RESULT=0"}));
}

TEST(LinkAggrSet, NothingToDoRunsNothing)
{
    const std::string plugin = InstallPlugin(kEvent, "rec", "1.0");
    InstallRcNetwork();
    // Mode 0 asked for an interface that is no bond.
    WriteIfcfg("eth0", kEth0Plain);
    // No driver files are laid for bond0 at this point, so it is already no bond and mode 0 asks
    // for nothing.
    ORVALINKAGGR none = Aggr(0, {});
    EXPECT_EQ(ORVANetLinkAggrSet(&none), 0);
    // Exactly the current record.
    LayBonded("802.3ad 4\n", kOptsActiveBackup);
    // Taken only now, since LayBonded has just rewritten eth0's file. The files say active-backup
    // while the driver says 802.3ad, and still nothing runs: the request is compared with the
    // driver's state, not with the files.
    const auto before = IfcfgFolder();
    ORVALINKAGGR cur;
    ASSERT_EQ(ORVANetLinkAggrGet("bond0", &cur), 0);
    ASSERT_EQ(cur.fNoPartner, 1);
    EXPECT_EQ(ORVANetLinkAggrSet(&cur), 0);

    EXPECT_TRUE(FakeProgramCalls(kRcNetwork).empty());
    EXPECT_TRUE(PluginActionCalls(plugin).empty());
    EXPECT_EQ(IfcfgFolder(), before);
}

// The ports stay the same, so no interface changes its name and the plugins have nothing to hear
// about. The network restart still runs around the rewrite.
TEST(LinkAggrSet, ModeChangeRewritesWithoutPlugins)
{
    LayBonded("balance-alb 6\n", kOptsBalanceAlb);
    InstallRcNetwork();
    const std::string plugin = InstallPlugin(kEvent, "rec", "1.0");
    ORVALINKAGGR aggr;
    // Starting from the current record keeps the ports as they are, which leaves the mode as the
    // only difference, from 2 to 3.
    ASSERT_EQ(ORVANetLinkAggrGet("bond0", &aggr), 0);
    ASSERT_EQ(aggr.mode, 2);
    aggr.mode = 3;

    ASSERT_EQ(ORVANetLinkAggrSet(&aggr), 0);

    // The options gain primary=eth0, which the balance-alb line did not have.
    EXPECT_EQ(SortedLines(ReadFile(IfcfgPath("bond0"))), kBond0Made);
    EXPECT_EQ(SortedLines(ReadFile(IfcfgPath("eth0"))), kEth0Made);
    EXPECT_EQ(SortedLines(ReadFile(IfcfgPath("eth1"))), kEth1Made);
    EXPECT_FALSE(FileExists(IfcfgPath("eth0.saved")));
    EXPECT_FALSE(FileExists(IfcfgPath("eth1.saved")));
    EXPECT_EQ(Calls(kRcNetwork), (std::vector<std::string>{"stop bond0 eth0 eth1", "start bond0 eth0 eth1"}));
    EXPECT_TRUE(PluginActionCalls(plugin).empty());
}

// One port is too few for a bond, but this is found only after the "--pre" plugins and the stop
// have run. The call must therefore still start the network and report RESULT=-1 to "--post".
// Compare the RefusesRecordsBeforeAnythingRuns test, where the same code comes back with no
// restart.
TEST(LinkAggrSet, OnePortFailsAfterTheStopAndStartsAgain)
{
    WriteIfcfg("eth0", kEth0Plain);
    InstallRcNetwork();
    const std::string plugin = InstallPlugin(kEvent, "rec", "1.0");
    const auto before = IfcfgFolder();
    ORVALINKAGGR aggr = Aggr(3, {"eth0"});

    EXPECT_EQ(ORVANetLinkAggrSet(&aggr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    EXPECT_EQ(Calls(kRcNetwork), (std::vector<std::string>{"stop bond0 eth0", "start bond0 eth0"}));
    EXPECT_EQ(PluginRuns(plugin),
              (std::vector<std::string>{"--pre IFNAME_1=bond0 IFNAME_NUM=1 ORIGIN_IFNAME_1=eth0 ORIGIN_IFNAME_NUM=1 "
                                        "RESULT=0",
                                        "--post IFNAME_1=bond0 IFNAME_NUM=1 ORIGIN_IFNAME_1=eth0 ORIGIN_IFNAME_NUM=1 "
                                        "RESULT=-1"}));
    EXPECT_EQ(IfcfgFolder(), before);
}

TEST(LinkAggrSet, RemovalGivesThePortsBackTheirPlainFiles)
{
    LayBonded("active-backup 1\n", kOptsActiveBackup);
    InstallRcNetwork();
    const std::string plugin = InstallPlugin(kEvent, "rec", "1.0");
    // The record names no ports. The call takes them from the driver and writes them back into the
    // caller's record, which the first check after the call relies on.
    ORVALINKAGGR aggr = Aggr(0, {});

    ASSERT_EQ(ORVANetLinkAggrSet(&aggr), 0);

    EXPECT_EQ(Slaves(aggr), (std::vector<std::string>{"eth0", "eth1"}));
    // Compared unsorted, so the order of the keys counts too. eth0 receives the bond's address and
    // eth1 goes to DHCP.
    EXPECT_EQ(ReadFile(IfcfgPath("eth0")), kEth0Plain);
    EXPECT_EQ(ReadFile(IfcfgPath("eth1")), kEth1Plain);
    EXPECT_FALSE(FileExists(IfcfgPath("bond0")));
    // Unlike a creation, a removal leaves the backups behind. The
    // FailedRewriteLeavesEveryFileAsItWas test lays such leftovers for one of its creations.
    EXPECT_TRUE(FileExists(IfcfgPath("eth0.saved")));
    EXPECT_TRUE(FileExists(IfcfgPath("eth1.saved")));
    EXPECT_EQ(Calls(kRcNetwork), (std::vector<std::string>{"stop bond0 eth0 eth1", "start bond0 eth0 eth1"}));
    // The mirror image of a creation: bond0 is the origin, and the two ports are the new names.
    EXPECT_EQ(PluginRuns(plugin),
              (std::vector<std::string>{
                  "--pre IFNAME_1=eth0 IFNAME_2=eth1 IFNAME_NUM=2 ORIGIN_IFNAME_1=bond0 ORIGIN_IFNAME_NUM=1 RESULT=0",
                  "--post IFNAME_1=eth0 IFNAME_2=eth1 IFNAME_NUM=2 ORIGIN_IFNAME_1=bond0 ORIGIN_IFNAME_NUM=1 "
                  "RESULT=0"}));
}

// Makes one rewrite of eth1's file fail and expects the whole folder back, contents and modes
// alike. eth1 is the last port, so the failure comes when other files may already have changed.
TEST(LinkAggrSet, FailedRewriteLeavesEveryFileAsItWas)
{
    struct Case {
        const char *szName;
        bool fBonded;       // the kernel and the files hold a bond
        bool fStaleSaved;   // backups left by an earlier removal
        int mode;           // asked for
        // A change rewrites eth1 twice, first to release it from the old bond and then to make it
        // a port again. 1 hits the first of these and 2 the second.
        unsigned nth;       // which rewrite of eth1 fails
        bool fPlugins;
    } rgCase[] = {
        {"creation", false, false, 3, 1, true},
        {"creation over stale backups", false, true, 3, 1, true},
        {"removal", true, false, 0, 1, true},
        {"change, release failing", true, false, 3, 1, false},
        {"change, new files failing", true, false, 3, 2, false},
    };
    int n = 0;
    for (const Case &c : rgCase) {
        SCOPED_TRACE(c.szName);
        // The cases share one root, so files, driver state and the restart's notes are removed
        // first. Otherwise a creation after a bonded case would find bond0 still there.
        RunProgram({"/bin/rm", "-rf", "/etc/sysconfig/network-scripts", "/.sandbox/fkbond", "/tmp/rc.seen"});
        if (c.fBonded) {
            LayBonded("balance-alb 6\n", kOptsBalanceAlb);
        } else {
            WriteIfcfg("eth0", kEth0Plain);
        }
        // A mode of its own shows that the file is put back whole.
        WriteIfcfg("eth1", c.fBonded ? PortFile("eth1") : kEth1Plain, 0600);
        if (c.fStaleSaved) {
            // The stale text differs from eth0's present file, so restoring from the old backup
            // would show up. The snapshot includes the backups themselves, which must survive too.
            WriteIfcfg("eth0.saved", BondFile(kOptsBalanceAlb));
            WriteIfcfg("eth1.saved", PortFile("eth1"));
        }
        InstallRcNetwork();
        // A new plugin name for each case keeps the recorded calls of earlier cases out of
        // PluginRuns. The plugin is unlinked at the end of the loop so that it does not run in the
        // next case.
        const std::string plugin = InstallPlugin(kEvent, "rec" + std::to_string(n++), "1.0");
        const auto before = IfcfgFolder();
        ORVALINKAGGR aggr = Aggr(c.mode, c.mode == 0 ? std::vector<std::string>{} : std::vector<std::string>{
                                                                                         "eth0", "eth1"});
        // Calls of the restart script add up over the cases, so only the growth by two, a stop and
        // a start, is checked.
        const unsigned cRcBefore = static_cast<unsigned>(FakeProgramCalls(kRcNetwork).size());

        // A rewrite goes to a temporary file that is then renamed over the real one; the six
        // question marks match its varying suffix. Failing the rename leaves the new text written
        // but not in place.
        FaultAdd(FK_OP_RENAME, "/etc/sysconfig/network-scripts/ifcfg-eth1.orva-rewrite-??????", c.nth, 5);
        EXPECT_EQ(ORVANetLinkAggrSet(&aggr), -1);
        // Cleared before the checks, so that the fault cannot reach a rewrite of the next case.
        FaultClearAll();

        EXPECT_EQ(IfcfgFolder(), before);
        const auto calls = Calls(kRcNetwork);
        ASSERT_EQ(calls.size(), cRcBefore + 2);
        // Even after a failure the last call is a start, so the network does not stay down.
        EXPECT_EQ(calls.back(), "start bond0 eth0 eth1");
        const auto runs = PluginRuns(plugin);
        if (c.fPlugins) {
            ASSERT_EQ(runs.size(), 2u);
            EXPECT_EQ(runs[1].substr(0, 6), "--post");
            EXPECT_NE(runs[1].find(" RESULT=-1"), std::string::npos) << runs[1];
        } else {
            EXPECT_TRUE(runs.empty());
        }
        unlink(plugin.c_str());
    }
}

// Each record has a single fault that shows without looking at the system, so the call must refuse
// it before the stop, the plugins or any file is touched.
TEST(LinkAggrSet, RefusesRecordsBeforeAnythingRuns)
{
    InstallRcNetwork();
    WriteIfcfg("eth0", kEth0Plain);
    const auto before = IfcfgFolder();
    ORVALINKAGGR outside = Aggr(3, {"../../../etc/x", "eth0"});
    ORVALINKAGGR bondPath = Aggr(3, {"eth0", "eth1"}, "a/b");
    ORVALINKAGGR tooMany = Aggr(3, {"eth0", "eth1"});
    // Only the count is wrong: 33 is one over the limit, and the slots after the first two are
    // empty.
    tooMany.nSlaves = 33;
    // One above the highest supported mode, 3.
    ORVALINKAGGR mode4 = Aggr(4, {"eth0", "eth1"});
    ORVALINKAGGR uncut = Aggr(3, {"eth0", "eth1"});
    // Leaves the second name without a terminating zero. The length has to be checked within the
    // slot, as a plain strlen would run on into the memory behind it.
    memset(uncut.rgszSlaves[1], 'e', sizeof(uncut.rgszSlaves[1]));
    // Mode 0 without ports can be a valid request that does nothing, but the name is still checked
    // first.
    ORVALINKAGGR noName = Aggr(0, {});
    noName.szBondName[0] = '\0';
    for (ORVALINKAGGR *pAggr : {&outside, &bondPath, &tooMany, &mode4, &uncut, &noName}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANetLinkAggrSet(pAggr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    EXPECT_EQ(ORVANetLinkAggrSet(nullptr), -1);
    EXPECT_TRUE(FakeProgramCalls(kRcNetwork).empty());
    EXPECT_EQ(IfcfgFolder(), before);
    EXPECT_FALSE(FileExists("/etc/x"));
}
