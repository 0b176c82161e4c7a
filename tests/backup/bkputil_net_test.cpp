// The backup server's address: the NetBIOS answer at an address and the
// choice between the given address and the host's resolved ones.
#include <string.h>

#include "bkpwork_fixture.h"
#include "net/net_harness.h"

using namespace bkpworktest;

namespace {

// Checks how a server's address is chosen and how a NetBIOS name is read from the output of an
// external lookup program. That program is replaced at this path by a fake with scripted output,
// whose recorded calls show whether it ran and with which arguments. The resolver test builds on
// this: for each row it scripts the name answering at the address, while host names resolve from a
// fixed hosts list in a private network.
constexpr char kNmb[] = "/usr/orva/bin/nmblookup";

// An empty name produces output without a tab line, which the reader treats as no answer.
// Otherwise a second tab line with the group name follows, so a reader that took the last one
// would return WORK.
void NetbiosAnswers(const std::string &name)
{
    FakeProgram nmb;
    nmb.out = name.empty() ? "Looking up status of 192.0.2.9\nNo reply from 192.0.2.9\n\n"
                           : "Looking up status of 192.0.2.9\n\t" + name +
                                 "         <00> -         B <ACTIVE> \n\tWORK            <00> - <GROUP> B <ACTIVE> \n";
    InstallFakeProgram(kNmb, nmb);
}

}  // namespace

TEST(BkpNmblookup, FirstTabLineGivesTheName)
{
    struct Case {
        const char *szName;
        std::string out;
        // The size includes the terminating NUL: with 4 bytes, BOXNAME comes back as BOX.
        int cbBuf;
        int expected;
        const char *szAnswer;
    } cases[] = {
        {"answer", "Looking up status of 192.0.2.9\n\tBOX             <00> -  B <ACTIVE> \n", 64, 0, "BOX"},
        {"blanks after the tab", "\t   BOX2 <20>\n", 64, 0, "BOX2"},
        {"16 characters at most", "\tABCDEFGHIJKLMNOPQRS <00>\n", 64, 0, "ABCDEFGHIJKLMNOP"},
        {"cut to the buffer", "\tBOXNAME <00>\n", 4, 0, "BOX"},
        {"no tab line", "Looking up status of 192.0.2.9\nNo reply from 192.0.2.9\n", 64, -1, ""},
        // A 128-byte line reader gives a long line's rest as a piece of its
        // own: a tab there counts.
        {"tab after 127 bytes", std::string(127, 'x') + "\tLATE\n", 64, 0, "LATE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        FakeProgram nmb;
        nmb.out = c.out;
        InstallFakeProgram(kNmb, nmb);
        // Emptied for each row, so that the failing row can expect an empty string.
        char sz[64] = "";
        EXPECT_EQ(nmblookup_r("192.0.2.9", sz, c.cbBuf), c.expected);
        EXPECT_STREQ(sz, c.szAnswer);
        // The last recorded call is the one made in this round. It is checked for the failing row
        // too, since there the program ran and gave no name.
        const std::vector<FakeCall> calls = FakeProgramCalls(kNmb);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().argv, (std::vector<std::string>{kNmb, "-A", "192.0.2.9"}));
    }
}

TEST(BkpNmblookup, ToolMissingOrOptionLikeAddress)
{
    char sz[64] = "";
    size_t mark = SyslogMark();
    // No fake is installed yet, so the program cannot be started.
    EXPECT_EQ(nmblookup_r("192.0.2.9", sz, sizeof(sz)), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_nmblookup_r:<digits> nmblookup_r: popen error"));
    // The program has to be in place before the next call, so that its failure comes from the
    // address and not from a missing tool.
    NetbiosAnswers("BOX");
    // An address starting with a dash would be read by the program as an option. It is refused
    // before anything runs, as the empty call list shows.
    EXPECT_EQ(nmblookup_r("-s x", sz, sizeof(sz)), -1);
    EXPECT_TRUE(FakeProgramCalls(kNmb).empty());
    EXPECT_EQ(nmblookup_r(nullptr, sz, sizeof(sz)), -1);
    EXPECT_EQ(nmblookup_r("192.0.2.9", nullptr, 8), -1);
}

TEST(BkpResolveServer, GivenAddressOrTheHostsOwn)
{
    nettest::PrivateNetwork();
    // The host "server" owns .5 and .6, while .9 belongs to no listed host. That lets the rows
    // tell an address confirmed by its NetBIOS name from one confirmed by resolution.
    nettest::HostsOnlyResolution("127.0.0.1 localhost\n192.0.2.5 server\n192.0.2.6 server\n");
    struct Case {
        const char *szName;
        const char *szHost;
        const char *szAddr;
        std::string netbios;  // the name answering at the address ("": none)
        // The return value is the number of entries filled in. With "server" and .9, the answer
        // SERVER keeps .9 alone despite the different case, while OTHER gives up .9 and returns .5
        // and .6.
        int expected;
        std::vector<std::string> addrs;
    } cases[] = {
        {"neither", nullptr, nullptr, "", 0, {}},
        {"empty host, no address", "", nullptr, "", 0, {}},
        {"address only", "", "192.0.2.9", "", 1, {"192.0.2.9"}},
        {"null host with address", nullptr, "192.0.2.9", "", 1, {"192.0.2.9"}},
        {"host only", "server", nullptr, "", 2, {"192.0.2.5", "192.0.2.6"}},
        {"NetBIOS name answers there", "server", "192.0.2.9", "SERVER", 1, {"192.0.2.9"}},
        {"address among the resolved", "server", "192.0.2.6", "OTHER", 1, {"192.0.2.6"}},
        {"address the host no longer has", "server", "192.0.2.9", "OTHER", 2, {"192.0.2.5", "192.0.2.6"}},
        {"host not resolved", "ghost.example", "192.0.2.9", "", 1, {"192.0.2.9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        NetbiosAnswers(c.netbios);
        ORVANETRESOLVE rgRes[4];
        memset(rgRes, 0, sizeof(rgRes));
        // A wrong count ends the test here, so the loop below reads just the entries that were
        // reported.
        ASSERT_EQ(ORVABkpResolveServer(c.szHost, c.szAddr, rgRes, 4), c.expected);
        std::vector<std::string> addrs;
        for (int i = 0; i < c.expected; i++) {
            addrs.emplace_back(rgRes[i].szAddr);
        }
        EXPECT_EQ(addrs, c.addrs);
    }
    ORVANETRESOLVE res;
    // Without an array, or with room for no entries, the answer is 0 and not an error code.
    EXPECT_EQ(ORVABkpResolveServer("server", "192.0.2.9", nullptr, 4), 0);
    EXPECT_EQ(ORVABkpResolveServer("server", "192.0.2.9", &res, 0), 0);
}
