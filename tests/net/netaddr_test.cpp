/*
 * Checks how address text is split and judged, how names resolve to IPv4 records, and whether a
 * TCP port can be reached. Tests that resolve or connect first enter a private network namespace,
 * where the hosts file, peers and ports are their own. A fake nmblookup plays the NetBIOS
 * fallback, and its recorded calls show whether the fallback ran and with which arguments. The
 * error code outlives a call, so it is set to 0 before each call whose code is compared.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "net_harness.h"
#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace nettest;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char kNmb[] = "/usr/orva/bin/nmblookup";

}  // namespace

TEST(NetAddrText, SplitAndValidate)
{
    const int32_t kUnset = 99;
    struct Case {
        const char *szText;
        // Counts the parts that ended with the right separator; one that ended wrongly is stored
        // but not counted. In "1.2.3" the 3 meets the end where a dot is due: 2 counted, three
        // stored. In "1.2.3.4.5" the 4 meets a dot where the end is due: 3 counted, four stored.
        int parts;              // ORVANetSepIP
        int32_t rgExpected[4];  // as stored
        // Needs four parts, the first from 1 to 223 but not 127, the others from 0 to 255. Too
        // large a value is clamped: 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to
        // 32 bits.
        int isAddr;             // ORVANetIsIPAddr
    } const cases[] = {
        {"192.168.1.1", 4, {192, 168, 1, 1}, 1},
        {"127.0.0.1", 4, {127, 0, 0, 1}, 0},
        {"0.1.2.3", 4, {0, 1, 2, 3}, 0},
        {"224.1.1.1", 4, {224, 1, 1, 1}, 0},
        {"223.255.255.255", 4, {223, 255, 255, 255}, 1},
        {"1.2.3.256", 4, {1, 2, 3, 256}, 0},
        {"1.2.3", 2, {1, 2, 3, kUnset}, 0},
        {"1.2.3.4.5", 3, {1, 2, 3, 4}, 0},
        {"1.2x.3.4", 1, {1, 2, kUnset, kUnset}, 0},
        {"010.1.1.1", 4, {8, 1, 1, 1}, 1},
        {"1..2.3", 4, {1, 0, 2, 3}, 1},
        {"1.2.3.-1", 4, {1, 2, 3, -1}, 0},
        {"0x7f.0.0.1", 4, {127, 0, 0, 1}, 0},
        {"1.2.3.4294967297", 4, {1, 2, 3, INT32_MAX}, 0},
        {"1.2.3.-4294967297", 4, {1, 2, 3, INT32_MIN}, 0},
        // 31 characters count: 20 blanks and an address are accepted...
        {"                    192.168.1.1", 4, {192, 168, 1, 1}, 1},
        // ...and a longer text is read cut to 31 ("192.168.1." then 0).
        {"                     192.168.1.12", 4, {192, 168, 1, 0}, 1},
        {"", 0, {0, kUnset, kUnset, kUnset}, 0},
    };
    for (const Case &c : cases) {
        int32_t rgParts[4] = {kUnset, kUnset, kUnset, kUnset};
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANetSepIP(c.szText, rgParts), c.parts) << c.szText;
        EXPECT_EQ(OLIBCErrGet(), c.parts == 4 ? 0u : 0x1000u) << c.szText;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rgParts[i], c.rgExpected[i]) << c.szText << " part " << i;
        }
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANetIsIPAddr(c.szText), c.isAddr) << c.szText;
        EXPECT_EQ(OLIBCErrGet(), c.isAddr == 1 ? 0u : 0x1000u) << c.szText;
    }
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetIsIPAddr(nullptr), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

namespace {

const char kHosts[] =
    "127.0.0.1 localhost\n"
    "2001:db8::1 srv\n"
    "192.0.2.1 srv\n"
    "192.0.2.2 srv\n"
    "2001:db8::2 srv\n"
    "192.0.2.3 srv\n";

// The C library reads "/etc/gai.conf" once per process: one order per test.
void CheckResolveOrder(const char *szGai, int countAll)
{
    PrivateNetwork();
    HostsOnlyResolution(kHosts, szGai);
    for (int fAll : {0, 1}) {
        ORVANETRESOLVE rgRes[3];
        // The fill serves two checks: the end of a used record must have become zero, and the
        // third record, past the stated size of 2, must keep its 'x'.
        memset(rgRes, 'x', sizeof(rgRes));
        EXPECT_EQ(ORVANetResolveHost("srv", rgRes, 2, fAll), fAll ? countAll : 2);
        EXPECT_STREQ(rgRes[0].szAddr, "192.0.2.1");
        EXPECT_STREQ(rgRes[1].szAddr, "192.0.2.2");
        EXPECT_EQ(rgRes[0].family, 2);
        EXPECT_EQ(rgRes[1].family, 2);
        EXPECT_EQ(rgRes[0].szAddr[45], '\0');  // zeroed before
        EXPECT_EQ(rgRes[2].szAddr[0], 'x');    // beyond the array
    }
    ORVANETRESOLVE rgRes[4];
    EXPECT_EQ(ORVANetResolveHost("srv", rgRes, 4, 0), 3);
    EXPECT_STREQ(rgRes[2].szAddr, "192.0.2.3");
    // An array of size 0 is full from the start, so all five answers count, whichever family comes
    // first.
    EXPECT_EQ(ORVANetResolveHost("srv", nullptr, 0, 1), 5);
    EXPECT_EQ(ORVANetResolveHost(nullptr, rgRes, 4, 1), 0);
    EXPECT_EQ(NetResolveHostPort("srv", 445, rgRes, 4, 0), 3);
    EXPECT_FALSE(FileExists(kNmb));
}

}  // namespace

TEST(NetResolve, IPv4FirstCountsEveryAnswerAfterTheArrayFilled)
{
    // 192.0.2.1, .2, .3, then the two IPv6 answers: 2 stored + 3 after.
    CheckResolveOrder("precedence ::ffff:0:0/96 100\nprecedence ::/0 10\n", 5);
}

// The hosts are the same as in the test above, yet the count is 3 and not 5: an IPv6 answer counts
// only once the array is full, so with fAll the result depends on the answer order.
TEST(NetResolve, IPv6FirstPassesThemOverBeforeTheArrayFilled)
{
    // The IPv6 answers come first and are passed over: 2 stored + 1 after.
    CheckResolveOrder("precedence ::/0 100\nprecedence ::ffff:0:0/96 10\n", 3);
}

TEST(NetResolve, BareUnknownNameAsksNetbios)
{
    PrivateNetwork();
    HostsOnlyResolution("127.0.0.1 localhost\n");
    FakeProgram nmb;
    nmb.out = "querying box on 192.0.2.255\n192.0.2.9 box<00>\n192.0.2.10 box<20>\n 192.0.2.11 box<00>\n"
              "192.0.2.12 otherbox\n";
    InstallFakeProgram(kNmb, nmb);

    ORVANETRESOLVE rgRes[3];
    memset(rgRes, 'x', sizeof(rgRes));
    EXPECT_EQ(ORVANetResolveHost("box", rgRes, 2, 0), 2);
    EXPECT_STREQ(rgRes[0].szAddr, "192.0.2.9");
    EXPECT_STREQ(rgRes[1].szAddr, "192.0.2.10");
    EXPECT_EQ(rgRes[1].family, 2);
    EXPECT_EQ(rgRes[2].szAddr[0], 'x');
    std::vector<FakeCall> calls = FakeProgramCalls(kNmb);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kNmb, "box"}));

    EXPECT_EQ(ORVANetResolveHost("box", rgRes, 3, 0), 3);
    EXPECT_STREQ(rgRes[2].szAddr, "192.0.2.11");

    // A name with a dot or a colon is not a NetBIOS name; one beginning with
    // '-' would be read as an option.
    for (const char *szHost : {"box.lan", "fe80::zz", "-sbox"}) {
        EXPECT_EQ(ORVANetResolveHost(szHost, rgRes, 3, 0), 0) << szHost;
    }
    EXPECT_EQ(FakeProgramCalls(kNmb).size(), 2u);
}

TEST(NetResolve, NoNetbiosProgram)
{
    PrivateNetwork();
    HostsOnlyResolution("127.0.0.1 localhost\n");
    ORVANETRESOLVE rgRes[2];
    EXPECT_EQ(ORVANetResolveHost("box", rgRes, 2, 0), 0);
    EXPECT_EQ(NetNmbLookup("box", rgRes, 2), 0);
}

TEST(NetConnected, OpenPortGetsAtMostOneZeroByte)
{
    PrivateNetwork();
    LoopbackPeer peer;
    EXPECT_EQ(ORVANetIsConnected("127.0.0.1", peer.Port(), 2), 1);
    // The peer records a connection once the other side has closed it, so an entry here also shows
    // that the probe closed its socket.
    std::vector<std::string> received = peer.Received(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].empty() || received[0] == std::string(1, '\0')) << received[0].size();
}

TEST(NetConnected, ClosedPortAnswersAtOnceAfterNetbios)
{
    PrivateNetwork();
    InstallFakeProgram(kNmb);
    Clock::time_point start = Clock::now();
    // A refused connection ends the attempt without spending the 5 seconds. The fallback then runs
    // even though the host is already a numeric address.
    EXPECT_EQ(ORVANetIsConnected("127.0.0.1", ClosedPort(), 5), 0);
    EXPECT_LT(SecondsSince(start), 1.0);
    std::vector<FakeCall> calls = FakeProgramCalls(kNmb);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kNmb, "127.0.0.1"}));
}

TEST(NetConnected, PeerThatNeverCompletesTimesOut)
{
    PrivateNetwork();
    LoopbackPeer peer(LoopbackPeer::kNeverComplete);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ORVANetIsConnected("127.0.0.1", peer.Port(), 2), 0);
    double seconds = SecondsSince(start);
    // The lower bound shows that the 2 seconds are really waited for, the upper one that they are
    // not spent twice.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 3.5);
}

TEST(NetConnected, NameOnlyNetbiosKnows)
{
    PrivateNetwork();
    HostsOnlyResolution("127.0.0.1 localhost\n");
    LoopbackPeer peer;
    FakeProgram nmb;
    nmb.out = "not-an-address box<00>\n127.0.0.1 box<00>\n";
    InstallFakeProgram(kNmb, nmb);
    EXPECT_EQ(ORVANetIsConnected("box", peer.Port(), 2), 1);
    EXPECT_EQ(peer.Received(1).size(), 1u);
    ASSERT_EQ(FakeProgramCalls(kNmb).size(), 1u);
}

TEST(NetConnected, NullHostIsLogged)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANetIsConnected(nullptr, 445, 1), 0);
    EXPECT_TRUE(SyslogHas(mark, "net_is_connected:<digits> bad parameter, szHost is NULL"));
}

TEST(NetConnected, DescriptorBeyondTheSelectSetsIsNotWaitedFor)
{
    PrivateNetwork();
    LoopbackPeer peer(LoopbackPeer::kNeverComplete);
    struct rlimit lim = {2048, 2048};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    std::vector<int> fds;
    // dup returns the lowest free number, so once it returns FD_SETSIZE all lower ones are in use
    // and the next socket must lie above. The peer already has its descriptors by then.
    for (int fd = dup(0); fd >= 0 && fd < FD_SETSIZE; fd = dup(0)) {
        fds.push_back(fd);
    }
    // The attempt's socket is above FD_SETSIZE: marking it in a select set
    // would write beyond the set.
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ORVANetIsConnected("127.0.0.1", peer.Port(), 2), 0);
    // This peer never completes a connection, so a real wait would last the full 2 seconds.
    EXPECT_LT(SecondsSince(start), 1.0);
    for (int fd : fds) {
        close(fd);
    }
}

TEST(NetConnected, LookupProgramInheritsNoSocket)
{
    PrivateNetwork();
    FakeProgram nmb;
    // The attempt's socket is still open while the lookup runs.
    nmb.script = "for f in /proc/$$/fd/*; do readlink \"$f\"; done > /tmp/nmb.fds";
    InstallFakeProgram(kNmb, nmb);
    EXPECT_EQ(ORVANetIsConnected("127.0.0.1", ClosedPort(), 1), 0);
    // Proves that the program ran; without a run, the search for sockets below would mean nothing.
    ASSERT_EQ(FakeProgramCalls(kNmb).size(), 1u);
    const std::string fds = ReadFile("/tmp/nmb.fds");
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
}
