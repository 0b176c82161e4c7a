/*
 * Checks how interfaces are listed and how their configured and live addresses are read, against
 * interfaces made with "ip" in a private namespace and ifcfg files written by the tests. One batch
 * of commands lays the network, and its order matters because it becomes the order of the kernel's
 * table; flags are then added to the kernel's answers to imitate bonding. Buffers are often filled
 * with a pattern first, so that fields a call leaves alone can be told from fields it sets. For
 * the busy lock tests a child process holds the host lock.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "net_harness.h"
#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace nettest;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using Commands = std::vector<std::vector<std::string>>;

// A veth whose peer's name holds "mon." (so the list skips it); the peer up
// makes the interface run.
void Veth(Commands *pCmds, const std::string &name, bool fUp, bool fRunning, const std::string &peer)
{
    // Both ends are made by one command and start down. With fUp but not fRunning the peer stays
    // down, so the interface is up without a carrier and lacks IFF_RUNNING; that is how eth1 is
    // made.
    pCmds->push_back({"link", "add", name, "type", "veth", "peer", "name", peer});
    if (fUp) {
        pCmds->push_back({"link", "set", "dev", name, "up"});
    }
    if (fRunning) {
        pCmds->push_back({"link", "set", "dev", peer, "up"});
    }
}

// lo; eth1 and eth0 up with IFF_SLAVE (eth1 also 0x8000, not running);
// bond0 up with IFF_MASTER and an address; eth2 down; ppp0 up; eth3 up as a
// port of br0 (down); "mon.wlan0" up. Made in this order, which is the
// order of "/proc/net/dev".
void LayBondedNetwork()
{
    PrivateNetwork();
    Commands cmds;
    Veth(&cmds, "eth1", true, false, "mon.p1");
    Veth(&cmds, "eth0", true, true, "mon.p0");
    Veth(&cmds, "bond0", true, true, "mon.pb");
    Veth(&cmds, "eth2", false, true, "mon.p2");
    Veth(&cmds, "eth3", true, true, "mon.p3");
    Veth(&cmds, "mon.wlan0", true, true, "mon.p4");
    cmds.push_back({"tuntap", "add", "dev", "ppp0", "mode", "tun"});
    cmds.push_back({"link", "set", "dev", "ppp0", "up"});
    cmds.push_back({"link", "add", "br0", "type", "bridge"});
    // Being a bridge port is what keeps eth3 out of the lists expected below, as it is up and
    // running like eth0.
    cmds.push_back({"link", "set", "dev", "eth3", "master", "br0"});
    cmds.push_back({"link", "set", "dev", "eth0", "address", "02:00:00:00:00:e0"});
    cmds.push_back({"link", "set", "dev", "eth1", "address", "02:00:00:00:00:e1"});
    cmds.push_back({"link", "set", "dev", "bond0", "address", "02:00:00:00:00:b0"});
    cmds.push_back({"addr", "add", "10.1.0.5/24", "dev", "bond0"});
    IpBatch(cmds);
    ExtraIfFlags("eth0", IFF_SLAVE);
    ExtraIfFlags("eth1", IFF_SLAVE | 0x8000);
    ExtraIfFlags("bond0", IFF_MASTER);
}

std::vector<std::string> Names(const ORVANETINFO *rgInfo, int n)
{
    // Keeps the order of the records, so comparing with a list of names checks the sorting too.
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.emplace_back(rgInfo[i].szName);
    }
    return names;
}

const uint8_t kFill = 0x5A;

bool Untouched(const void *pv, size_t cb)
{
    // A single changed byte is enough to fail, so a field that was merely zeroed also counts as
    // written.
    const uint8_t *pb = static_cast<const uint8_t *>(pv);
    for (size_t i = 0; i < cb; ++i) {
        if (pb[i] != kFill) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(NetIfList, KindsOfABondedSystem)
{
    LayBondedNetwork();
    // Kind 1 lists the interfaces with IFF_SLAVE, kind 2 those without it, and 3 both. The values
    // 7 and -2 act like 3: the low two bits of -2 are binary 10, yet it is not narrowed to kind 2.
    struct Case {
        int kind;
        std::vector<std::string> names;
    } const cases[] = {
        {1, {"eth0", "eth1"}},
        {2, {"bond0"}},
        {3, {"bond0", "eth0", "eth1"}},
        {7, {"bond0", "eth0", "eth1"}},
        {-2, {"bond0", "eth0", "eth1"}},
    };
    for (const Case &c : cases) {
        ORVANETINFO rgInfo[32];
        int n = OLIBNetGetInterfaceInfo(rgInfo, 32, c.kind);
        ASSERT_GE(n, 0) << "kind " << c.kind;
        EXPECT_EQ(Names(rgInfo, n), c.names) << "kind " << c.kind;
        // A null buffer asks for the count alone, which must agree with the number of records the
        // same kind stores.
        EXPECT_EQ(OLIBNetGetInterfaceInfo(nullptr, 32, c.kind), static_cast<int>(c.names.size()));
    }
    // Both values have the low two bits clear, so they select neither group and are refused as bad
    // arguments.
    for (int kind : {0, 4}) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBNetGetInterfaceInfo(nullptr, 32, kind), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBNetGetInterfaceInfo(nullptr, -1, 3), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(NetIfList, RecordsHoldTheKernelsAnswers)
{
    LayBondedNetwork();
    ORVANETINFO rgInfo[4];
    memset(rgInfo, kFill, sizeof(rgInfo));
    ASSERT_EQ(OLIBNetGetInterfaceInfo(rgInfo, 4, 3), 3);
    const ORVANETINFO &bond = rgInfo[0];
    const ORVANETINFO &eth0 = rgInfo[1];
    const ORVANETINFO &eth1 = rgInfo[2];

    const uint8_t abBond[6] = {0x02, 0, 0, 0, 0, 0xb0};
    EXPECT_EQ(memcmp(bond.abHwAddr, abBond, 6), 0);
    EXPECT_STREQ(bond.szAddr, "10.1.0.5");
    EXPECT_STREQ(bond.szNetmask, "255.255.255.0");
    // A running interface is marked 2 here and an idle one 0, unlike the card record further down,
    // which uses 1 for running.
    EXPECT_EQ(bond.running, 2);
    EXPECT_EQ(bond.flags, IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST | IFF_MASTER);
    EXPECT_TRUE(Untouched(bond.abUnused, sizeof(bond.abUnused)));

    const uint8_t abEth0[6] = {0x02, 0, 0, 0, 0, 0xe0};
    EXPECT_EQ(memcmp(eth0.abHwAddr, abEth0, 6), 0);
    EXPECT_EQ(eth0.running, 2);
    EXPECT_EQ(eth0.flags, IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST | IFF_SLAVE);
    // No address: the address and netmask fields keep what the buffer held.
    EXPECT_TRUE(Untouched(eth0.szAddr, sizeof(eth0.szAddr)));
    EXPECT_TRUE(Untouched(eth0.szNetmask, sizeof(eth0.szNetmask)));

    EXPECT_EQ(eth1.running, 0);
    // 0x9803 as a 16-bit value, sign-extended.
    EXPECT_EQ(eth1.flags, -26621);
    EXPECT_TRUE(Untouched(&rgInfo[3], sizeof(rgInfo[3])));
}

TEST(NetIfList, MaximumTakesTheFirstInTableOrder)
{
    LayBondedNetwork();
    ORVANETINFO rgInfo[2];
    memset(rgInfo, kFill, sizeof(rgInfo));
    // The limit applies while the table is read and the sorting comes afterwards, so a short
    // buffer does not receive the head of the full sorted list.
    ASSERT_EQ(OLIBNetGetInterfaceInfo(rgInfo, 1, 3), 1);
    // "eth1" comes first in the table; sorting would have put bond0 first.
    EXPECT_STREQ(rgInfo[0].szName, "eth1");
    EXPECT_TRUE(Untouched(&rgInfo[1], sizeof(rgInfo[1])));
    // A real buffer with room for none gives 0, not the total that a null buffer gives.
    EXPECT_EQ(OLIBNetGetInterfaceInfo(rgInfo, 0, 3), 0);
}

TEST(NetIfList, DevTypeMatch)
{
    LayBondedNetwork();
    EXPECT_EQ(ORVANetIsDevTypeMatch("bond0", 2), 1);
    EXPECT_EQ(ORVANetIsDevTypeMatch("eth1", 1), 1);
    OLIBCErrSet(0);
    // An existing interface of another kind is a plain mismatch with its own code, 0xBC00, so a
    // caller can tell it from a bad argument.
    EXPECT_EQ(ORVANetIsDevTypeMatch("eth0", 2), 0);
    EXPECT_EQ(OLIBCErrGet(), 0xBC00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetIsDevTypeMatch(nullptr, 2), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVANetIsBridgePort("eth3"), 1);
    EXPECT_EQ(ORVANetIsBridgePort("eth0"), 0);

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANetIsDevTypeMatch("bond0", 4), 0);
    EXPECT_TRUE(SyslogHas(mark, "net_is_dev_type_match:<digits> Failed to OLIBNetGetInterfaceInfo(0x4)=[-1], "
                                "orvaerr=[0x0D00]"));
}

TEST(NetIfList, RemoveNames)
{
    ORVANETINFO rgInfo[4] = {};
    const char *rgszNames[] = {"bond0", "eth0", "eth1", "eth2"};
    for (int i = 0; i < 4; ++i) {
        strcpy(rgInfo[i].szName, rgszNames[i]);
        // Each record is tagged with its index, which shows later whether a whole record was moved
        // or just its name.
        rgInfo[i].flags = i;
    }
    const char rgszRemove[1][16] = {"eth0"};
    int n = 4;
    EXPECT_EQ(NetIfListRemoveNames(rgInfo, &n, rgszRemove, 1), 0);
    ASSERT_EQ(n, 3);
    // The last record fills the gap instead of the rest moving up: with eth0 gone from slot 1,
    // eth2 comes there from slot 3, bringing its flags value 3. A sorted list is therefore no
    // longer sorted after a removal.
    EXPECT_EQ(Names(rgInfo, n), (std::vector<std::string>{"bond0", "eth2", "eth1"}));
    EXPECT_EQ(rgInfo[1].flags, 3);

    const char rgszTwo[2][16] = {"bond0", "eth2"};
    n = 1;
    OLIBCErrSet(0);
    // Two names to remove from a list of one are refused outright: the count stays 1 although
    // bond0 is in the list.
    EXPECT_EQ(NetIfListRemoveNames(rgInfo, &n, rgszTwo, 2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(n, 1);
    OLIBCErrSet(0);
    EXPECT_EQ(NetIfListRemoveNames(rgInfo, nullptr, rgszTwo, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// ---- configured addresses -------------------------------------------------

namespace {

const char kIfcfg0[] = "/etc/sysconfig/network-scripts/ifcfg-eth0";
const char kIfcfg1[] = "/etc/sysconfig/network-scripts/ifcfg-eth1";

// eth0 (running) and eth1: two interfaces of kind 2.
void LayTwoCards()
{
    PrivateNetwork();
    Commands cmds;
    Veth(&cmds, "eth1", true, false, "mon.p1");
    Veth(&cmds, "eth0", true, true, "mon.p0");
    cmds.push_back({"link", "set", "dev", "eth0", "address", "02:00:00:00:00:e0"});
    cmds.push_back({"link", "set", "dev", "eth1", "address", "02:00:00:00:00:e1"});
    IpBatch(cmds);
}

// Holds "lock_host" exclusively in another process until destroyed.
class HostLockHolder {
public:
    // The pipe makes the constructor wait for the child's report, so a test goes on only after the
    // lock attempt has been made. The child tries without blocking, so a lock that is already
    // taken comes back as 'n' instead of hanging both processes.
    HostLockHolder()
    {
        int rgfd[2];
        EXPECT_EQ(pipe(rgfd), 0);
        m_pid = fork();
        if (m_pid == 0) {
            char ch = OLIBCFileLock(ORVA_LOCK_HOST | ORVA_LOCK_EX | ORVA_LOCK_NB, 0) == 0 ? 'y' : 'n';
            (void)!write(rgfd[1], &ch, 1);
            // The lock has to stay held while the test runs, so the child sleeps here until the
            // destructor kills it.
            pause();
            _exit(0);
        }
        char ch = 0;
        EXPECT_EQ(read(rgfd[0], &ch, 1), 1);
        EXPECT_EQ(ch, 'y');
        close(rgfd[0]);
        close(rgfd[1]);
    }
    ~HostLockHolder()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid;
};

}  // namespace

TEST(NetCard, CardsOfTheList)
{
    LayTwoCards();
    WriteFile(kIfcfg0, "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=10.1.0.5\nNETMASK=255.255.255.0\n");
    WriteFile(kIfcfg1, "DEVICE=eth1\nBOOTPROTO=static\nIPADDR=10.2.0.6\nNETMASK=255.255.0.0\n");

    ORVANETCARD card;
    memset(&card, kFill, sizeof(card));
    // Only two cards exist, so index 2 is past the end: the answer is 0 and the record is not
    // touched. Index 32 further down is outside the accepted range and gives -1 instead.
    EXPECT_EQ(ORVANetGetCard1(2, nullptr, &card), 0);
    EXPECT_TRUE(Untouched(&card, sizeof(card)));

    ASSERT_EQ(ORVANetGetCard1(0, nullptr, &card), 1);
    EXPECT_EQ(card.kind, 1u);
    EXPECT_EQ(card.running, 1u);
    EXPECT_STREQ(card.szName, "eth0");
    const uint8_t abEth0[6] = {0x02, 0, 0, 0, 0, 0xe0};
    EXPECT_EQ(memcmp(card.abHwAddr, abEth0, 6), 0);
    EXPECT_STREQ(card.szIPAddr, "10.1.0.5");
    EXPECT_STREQ(card.szNetmask, "255.255.255.0");

    memset(&card, kFill, sizeof(card));
    // With an address given, the card is found by its configured IPADDR: eth1 is returned for
    // index 0 although it is second in the list.
    ASSERT_EQ(ORVANetGetCard1(0, "10.2.0.6", &card), 1);
    EXPECT_STREQ(card.szName, "eth1");
    EXPECT_EQ(card.running, 0u);
    EXPECT_STREQ(card.szNetmask, "255.255.0.0");
    EXPECT_EQ(ORVANetGetCard1(0, "10.2.0.7", &card), 0);

    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetGetCard1(32, nullptr, &card), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVANetGetCard1(0, nullptr, nullptr), -1);
}

TEST(NetCard, MissingNetmaskFailsWithTheListFieldsFilled)
{
    LayTwoCards();
    WriteFile(kIfcfg0, "BOOTPROTO=static\nIPADDR=10.1.0.5\n");
    ORVANETCARD card;
    memset(&card, kFill, sizeof(card));
    // The name, hardware address and running state come from the interface list and are stored
    // before the configuration is read. A caller must go by the result, since a failed call can
    // leave a record that looks partly valid.
    EXPECT_EQ(ORVANetGetCard1(0, nullptr, &card), -1);
    EXPECT_STREQ(card.szName, "eth0");
    const uint8_t abEth0[6] = {0x02, 0, 0, 0, 0, 0xe0};
    EXPECT_EQ(memcmp(card.abHwAddr, abEth0, 6), 0);
    EXPECT_EQ(card.running, 1u);
}

TEST(NetCard, NoInterfaceIsLogged)
{
    PrivateNetwork();
    ORVANETCARD card;
    size_t mark = SyslogMark();
    // Having no interface is an empty answer, 0 with a log line, and not a failure; "lo" alone
    // does not count as a card.
    EXPECT_EQ(ORVANetGetCard1(0, nullptr, &card), 0);
    EXPECT_TRUE(SyslogHas(mark, "ORVANetGetCard1(<digits>): No interface."));
}

TEST(NetCard, BusyHostLockFailsAfterFiveSeconds)
{
    LayTwoCards();
    WriteFile(kIfcfg0, "BOOTPROTO=static\nIPADDR=10.1.0.5\nNETMASK=255.255.255.0\n");
    HostLockHolder holder;
    ORVANETCARD card;
    OLIBCErrSet(0);
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    SleepSwitch(true, true);
    // The holder never lets go, so the call must use up its retries; the skipped sleeps have to
    // add up to about 5 seconds.
    EXPECT_EQ(ORVANetGetCard1(0, nullptr, &card), -1);
    double seconds = static_cast<double>(SkippedMs()) / 1000;
    SleepSwitch(false);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_GE(seconds, 4.9);
    EXPECT_LT(seconds, 7.0);
}

TEST(NetDhcp, BootProtoValues)
{
    // Only the exact lower-case value "dhcp" gives 1. A file without a usable BOOTPROTO is also
    // changed by the query: a missing key is appended as "BOOTPROTO=static", and an empty one is
    // filled in where it stands. Any other value leaves the file as it was.
    struct Case {
        const char *szContent;  // null: no file
        int expected;
        const char *szAfter;    // null: as before
    } const cases[] = {
        {"DEVICE=eth0\nBOOTPROTO=dhcp\n", 1, nullptr},
        {"DEVICE=eth0\nBOOTPROTO=DHCP\n", 0, nullptr},
        {"DEVICE=eth0\n# static here\nIPADDR=10.1.0.5\n", 0,
         "DEVICE=eth0\n# static here\nIPADDR=10.1.0.5\nBOOTPROTO=static\n"},
        {"BOOTPROTO=\nONBOOT=yes\n", 0, "BOOTPROTO=static\nONBOOT=yes\n"},
        // Too long for its 16 bytes: not "dhcp", and not replaced.
        {"BOOTPROTO=dhcpdhcpdhcpdhcpdhcp\n", 0, nullptr},
        {nullptr, 0, nullptr},
    };
    for (const Case &c : cases) {
        // Removes the file of the previous case, which the case without a file depends on.
        unlink(kIfcfg0);
        if (c.szContent != nullptr) {
            WriteFile(kIfcfg0, c.szContent);
        }
        size_t mark = SyslogMark();
        EXPECT_EQ(BlORVALnxIsDHCP("eth0"), c.expected) << (c.szContent ? c.szContent : "(no file)");
        if (c.szContent == nullptr) {
            EXPECT_FALSE(FileExists(kIfcfg0));
            EXPECT_TRUE(SyslogHas(mark, "BlORVALnxIsDHCP(<digits>) Get BOOTPROTO failed.(900)"));
        } else {
            EXPECT_EQ(ReadFile(kIfcfg0), c.szAfter ? c.szAfter : c.szContent);
        }
    }
    OLIBCErrSet(0);
    EXPECT_EQ(BlORVALnxIsDHCP(""), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(NetDhcp, NameThatLeavesTheFolderIsRefused)
{
    WriteFile("/etc/victim", "KEY=1\n");
    OLIBCErrSet(0);
    // A name that contains a path gets the same bad argument code as an empty name.
    EXPECT_EQ(BlORVALnxIsDHCP("../../../victim"), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile("/etc/victim"), "KEY=1\n");
}

TEST(NetDhcp, BusyLockLeavesTheFileAlone)
{
    WriteFile(kIfcfg0, "DEVICE=eth0\n");
    HostLockHolder holder;
    size_t mark = SyslogMark();
    // The lock's wait counted in retries whose sleeps are skipped.
    SleepSwitch(true, true);
    // This file has no BOOTPROTO, so with the lock free a line would be appended. Without the lock
    // nothing may be written, and the answer is the same 0 as for a static interface.
    EXPECT_EQ(BlORVALnxIsDHCP("eth0"), 0);
    SleepSwitch(false);
    EXPECT_TRUE(SyslogHas(mark, "BlORVALnxIsDHCP(<digits>) OLIBCFileLock failed."));
    EXPECT_EQ(ReadFile(kIfcfg0), "DEVICE=eth0\n");
}

TEST(NetDhcp, LeaseFileIsWaitedForThenRead)
{
    WriteFile(kIfcfg0, "BOOTPROTO=dhcp\n");
    ORVANETCARD card;
    memset(&card, 0, sizeof(card));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ORVANetGetIfIPConfig("eth0", &card), -1);
    double seconds = SecondsSince(start);
    // The lease file does not exist yet, so the call waits about 3 seconds for it before it fails.
    EXPECT_GE(seconds, 2.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(card.kind, 0u);

    WriteFile("/etc/dhcpc/dhcpcd-eth0.info", "IPADDR=192.168.7.20\nNETMASK=255.255.255.0\nGATEWAY=192.168.7.1\n");
    // A value the call would not store, so the 0 below must have been written by it. Kind 0 marks
    // an address from a lease, where the static card above had 1.
    card.kind = 9;
    start = Clock::now();
    EXPECT_EQ(ORVANetGetIfIPConfig("eth0", &card), 0);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(card.kind, 0u);
    EXPECT_STREQ(card.szIPAddr, "192.168.7.20");
    EXPECT_STREQ(card.szNetmask, "255.255.255.0");

    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetGetIfIPConfig(nullptr, &card), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "net_get_if_ip_config:<digits> Invaild Argument (((void *)0) != szIfName)=[0]"));
}

TEST(NetLnxIP, ConfiguredAddress)
{
    LayTwoCards();
    ExtraIfFlags("eth1", IFF_SLAVE);
    WriteFile(kIfcfg0, "BOOTPROTO=static\nIPADDR=10.1.0.5\n");
    WriteFile(kIfcfg1, "BOOTPROTO=static\nIPADDR=10.2.0.6\n");
    char szIP[20];
    EXPECT_EQ(ORVALnxGetIP("eth0", szIP, sizeof(szIP)), 1);
    EXPECT_STREQ(szIP, "10.1.0.5");

    memset(szIP, 'x', sizeof(szIP));
    // The slave flag decides before the file does: eth1 has an IPADDR, yet the result is 0 and all
    // 20 bytes are cleared.
    EXPECT_EQ(ORVALnxGetIP("eth1", szIP, sizeof(szIP)), 0);
    EXPECT_EQ(std::string(szIP, sizeof(szIP)), std::string(sizeof(szIP), '\0'));

    WriteFile(kIfcfg0, "BOOTPROTO=static\n");
    memset(szIP, 'x', sizeof(szIP));
    size_t mark = SyslogMark();
    // A missing IPADDR is a failure, -1, as opposed to the 0 for a slave; the text is emptied in
    // both cases.
    EXPECT_EQ(ORVALnxGetIP("eth0", szIP, sizeof(szIP)), -1);
    EXPECT_EQ(szIP[0], '\0');
    EXPECT_TRUE(SyslogHas(mark, "net_lnx_get_ip:<digits> Failed to OLIBCFileGetKeyValue(IPADDR) orvaerr=[0x2000]"));
}

TEST(NetHostname, CutAtTheFirstDot)
{
    struct Case {
        const char *szHost;
        int expected;
        const char *szName;
    } const cases[] = {
        {"box7.local", 1, "box7"},
        {"box7", 1, "box7"},
        {".local", 0, ""},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(sethostname(c.szHost, strlen(c.szHost)), 0);
        char szName[64];
        // The fill makes sure that the empty name expected for ".local" and "" was really stored
        // by the call.
        memset(szName, 'x', sizeof(szName));
        EXPECT_EQ(ORVALnxGetHostname(szName), c.expected) << c.szHost;
        EXPECT_STREQ(szName, c.szName);
    }
}

TEST(NetIfAddrMask, KernelValuesInNetworkOrder)
{
    PrivateNetwork();
    Commands cmds;
    Veth(&cmds, "eth0", true, false, "mon.p0");
    Veth(&cmds, "eth1", true, false, "mon.p1");
    cmds.push_back({"addr", "add", "10.1.0.5/20", "dev", "eth0"});
    IpBatch(cmds);
    uint32_t uAddr = 0;
    uint32_t uMask = 0;
    EXPECT_EQ(ORVANetIfAddrMaskGet("eth0", &uAddr, &uMask), 1);
    EXPECT_EQ(uAddr, htonl(0x0A010005u));
    EXPECT_EQ(uMask, htonl(0xFFFFF000u));

    uAddr = uMask = 7;
    // Sixteen characters leave no room for the terminator in the kernel's 16-byte interface name,
    // so the name is refused. On the next line eth1 exists but has no address; that gives 0 as
    // well, and the outputs keep their 7.
    EXPECT_EQ(ORVANetIfAddrMaskGet("abcdefghijklmnop", &uAddr, &uMask), 0);
    EXPECT_EQ(ORVANetIfAddrMaskGet("eth1", &uAddr, &uMask), 0);
    EXPECT_EQ(uAddr, 7u);
}

TEST(NetIfList, NamesBeyondThirtyTwoAreIgnored)
{
    PrivateNetwork();
    Commands cmds;
    // lo and eth0..eth30 fill the 32 names; eth31 and eth32 are beyond.
    for (int i = 0; i <= 32; ++i) {
        const std::string name = "eth" + std::to_string(i);
        // An ifb interface takes one entry in the table, where a veth pair would take two and the
        // peers would use up part of the 32 names.
        cmds.push_back({"link", "add", name, "type", "ifb"});
        cmds.push_back({"link", "set", "dev", name, "up"});
    }
    IpBatch(cmds);
    ORVANETINFO rgInfo[40];
    // Of the 32 names read, "lo" is not listed, which leaves eth0 to eth30, or 31 records,
    // although the buffer has room for 40.
    ASSERT_EQ(OLIBNetGetInterfaceInfo(rgInfo, 40, 3), 31);
    EXPECT_STREQ(rgInfo[30].szName, "eth9");  // sorted byte-wise: eth0, eth1, eth10, ...
    EXPECT_EQ(ORVANetIsDevTypeMatch("eth30", 3), 1);
    // eth31 is up just like eth30, but it comes after the limit in the table and so counts as no
    // match.
    EXPECT_EQ(ORVANetIsDevTypeMatch("eth31", 3), 0);
}

TEST(NetIfList, UnreadableInterfaceTable)
{
    LayTwoCards();
    FaultAdd(FK_OP_OPEN, "/proc/net/dev", 1, EACCES, 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBNetGetInterfaceInfo(nullptr, 32, 3), -1);
    // This failure leaves the error code at 0, so a caller has to test the result for -1 and
    // cannot rely on the code; the log line below accordingly shows 0x0000.
    EXPECT_EQ(OLIBCErrGet(), 0u);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANetIsDevTypeMatch("eth0", 2), 0);
    EXPECT_TRUE(SyslogHas(mark, "net_is_dev_type_match:<digits> Failed to OLIBNetGetInterfaceInfo(0x2)=[-1], "
                                "orvaerr=[0x0000]"));
    ORVANETCARD card;
    // Unlike a namespace without cards, which gives 0, an unreadable table is a failure and is
    // logged with a different text.
    EXPECT_EQ(ORVANetGetCard1(0, nullptr, &card), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVANetGetCard1(<digits>): Get interface info fail."));
    FaultClearAll();
}
