// Domain discovery: server lists, realm, NetBIOS workgroup, the private
// state files and the domain-information keys.
#include <string.h>

#include <string>
#include <vector>

#include "account_test_util.h"
#include "sandbox/clock_harness.h"
#include "sandbox/domain_harness.h"

using namespace orvatest;

namespace {

const char kNet[] = "/usr/orva/bin/net";
const char kNmb[] = "/usr/orva/bin/nmblookup";
const char kPrivate[] = "/usr/orva/etc/private/";

using Argv = std::vector<std::string>;

std::string Private(const std::string &name)
{
    return kPrivate + name;
}

// The caller deletes the request. All its bytes are zero, so a text field that a test leaves alone
// reads as an empty string.
ORVAWINJOININFO *NewRequest()
{
    auto *pInfo = new ORVAWINJOININFO();
    memset(pInfo, 0, sizeof(*pInfo));
    return pInfo;
}

}  // namespace

TEST(DomainEntries, StarSkippedPortCutLineEndsTrimmed)
{
    WriteDomainMember(DomainMember());
    // In the last case "x*y" is dropped because it holds a star, and "b \r\n:88" loses first its
    // port and then the trailing blank and line end, which leaves "b". A list of "*" alone leaves
    // no host, so "net" is not run at all.
    struct Case {
        const char *szList;
        std::vector<Argv> calls;  // of "net" by WINIAdsInfoByServers, every run failing
    } const cases[] = {
        {"*", {}},
        {"dc1:389", {{"ads", "info", "-w", "dc1"}, {"ads", "info", "-S", "dc1"}, {"ads", "info", "-I", "dc1"}}},
        {"a\n", {{"ads", "info", "-w", "a"}, {"ads", "info", "-S", "a"}, {"ads", "info", "-I", "a"}}},
        {"x*y,b \r\n:88", {{"ads", "info", "-w", "b"}, {"ads", "info", "-S", "b"}, {"ads", "info", "-I", "b"}}},
    };
    for (const Case &c : cases) {
        InstallDomainTool("net", "exit 1");
        EXPECT_EQ(WINIAdsInfoByServers(c.szList), -1) << c.szList;
        // The whole call record is compared, so an extra run fails the case just as a missing one
        // does.
        EXPECT_EQ(ToolCallArgs(kNet), c.calls) << c.szList;
    }
    // "*" alone: the workgroup search runs nothing and fails.
    InstallDomainTool("nmblookup", "exit 0");
    char szWg[64];
    EXPECT_EQ(WINIWorkgroup(szWg, sizeof(szWg), "*"), -1);
    EXPECT_TRUE(ToolCallArgs(kNmb).empty());
    EXPECT_EQ(ReadFile("/var/log/winlock.state"), "WINIWorkgroup=Can't get domain workgroup.\n");

    // The mark is taken before the call, so that a message logged earlier cannot satisfy the
    // check.
    const size_t mark = SyslogMark();
    EXPECT_EQ(WINIAdsInfoByServers(""), -1);
    EXPECT_TRUE(SyslogHas(mark, "wini_ads_info_by_servers:<digits> Invalid parameter, empty IP list"));
}

// Runs the search against scripted nmblookup output. INet~Services is passed over although its
// line carries the group marker, the first other such line wins (EXAMPLE before OTHER), and a line
// broken by a NUL gives no name, so the intact line after it is used.
TEST(DomainWorkgroup, GroupLineNamesTheWorkgroup)
{
    WriteDomainMember(DomainMember());
    struct Case {
        const char *szName;
        const char *szScript;  // of nmblookup
        int ret;
        const char *szWorkgroup;
    } const cases[] = {
        {"only INet~Services", "printf '\\tINet~Services  #1c$ - #GROUP$ M <ACTIVE>\\n'", -1, ""},
        {"a later group line",
         "printf 'Looking up status of %s\\n\\tINet~Services  #1c$ - #GROUP$ M\\n\\tHOST1 <00> - M\\n"
         "\\tEXAMPLE        #1c$ - #GROUP$ M <ACTIVE>\\n\\tOTHER  #1c$ - #GROUP$\\n' \"$2\"",
         0, "EXAMPLE"},
        {"a group line cut at a NUL",
         "printf '\\tEXA\\000MPLE  #1c$ - #GROUP$ M\\n\\tEXAMPLE        #1c$ - #GROUP$ M\\n'", 0, "EXAMPLE"},
    };
    for (const Case &c : cases) {
        // The failing case expects that no workgroup file is written, so one left from before
        // would spoil the check.
        unlink(Private("workgroup").c_str());
        InstallDomainTool("nmblookup", c.szScript);
        // The old content shows that a failed search empties the buffer instead of leaving it as
        // it was.
        char szWg[64] = "stale";
        const size_t mark = SyslogMark();
        EXPECT_EQ(WINIWorkgroup(szWg, sizeof(szWg), "dc1:389"), c.ret) << c.szName;
        EXPECT_STREQ(szWg, c.szWorkgroup) << c.szName;
        // The port of "dc1:389" must be gone before the name is given to nmblookup.
        EXPECT_EQ(ToolCallArgs(kNmb), std::vector<Argv>({{"-A", "dc1"}})) << c.szName;
        if (c.ret == 0) {
            EXPECT_EQ(ReadFile(Private("workgroup")), "Workgroup: EXAMPLE\n");
            EXPECT_TRUE(SyslogHas(mark, "get domain workgroup:EXAMPLE"));
        } else {
            EXPECT_FALSE(FileExists(Private("workgroup")));
            EXPECT_EQ(ReadFile("/var/log/winlock.state"), "WINIWorkgroup=Can't get domain workgroup.\n");
            EXPECT_TRUE(SyslogHas(mark, "didn't find workgroup name!! check target=dc1"));
        }
    }

    // The tool missing: every entry is tried, then the same state.
    ASSERT_EQ(unlink(kNmb), 0);
    const size_t mark = SyslogMark();
    char szWg[64];
    EXPECT_EQ(WINIWorkgroup(szWg, sizeof(szWg), "h1,h2"), -1);
    EXPECT_TRUE(SyslogHas(mark, "WINIWorkgroup(<digits>): /usr/orva/bin/nmblookup -A h1 fail"));
    EXPECT_TRUE(SyslogHas(mark, "WINIWorkgroup(<digits>): /usr/orva/bin/nmblookup -A h2 fail"));
    EXPECT_EQ(ReadFile("/var/log/winlock.state"), "WINIWorkgroup=Can't get domain workgroup.\n");

    // The workgroup file as the ADS rewrite reads it back.
    struct ReadCase {
        const char *szFile;  // nullptr: missing
        int ret;
        const char *szOut;
        uint32_t err;
        const char *szLog;
    } const reads[] = {
        {"Workgroup: EXAMPLE\n", 0, "EXAMPLE", 0, nullptr},
        {nullptr, -1, "", 0x8000, "can't open workgroup file (2)"},
        {"Workgroup:EXAMPLE\n", -1, "", 0, "WINIReadADSWorkgroup(<digits>) get workgroup fail"},
        {"Workgroup: \n", -1, "", 0x8000, "can't get workgroup name from file (1)"},
        {"", -1, "", 0, "WINIReadADSWorkgroup(<digits>) can't get workgroup information"},
    };
    for (const ReadCase &c : reads) {
        unlink(Private("workgroup").c_str());
        if (c.szFile != nullptr) {
            WriteFile(Private("workgroup"), c.szFile);
        }
        char szOut[64] = "stale";
        // Cleared so that a code read after the call was set by this call and not by an earlier
        // case.
        OLIBCErrSet(0);
        const size_t m = SyslogMark();
        EXPECT_EQ(WINIReadADSWorkgroup(szOut, sizeof(szOut)), c.ret) << (c.szFile ? c.szFile : "missing");
        EXPECT_STREQ(szOut, c.szOut);
        // A zero in the table means that the code is not checked for that case, not that none may
        // be set.
        if (c.err != 0) {
            EXPECT_EQ(OLIBCErrGet(), c.err);
        }
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(m, c.szLog)) << c.szLog;
        }
    }
}

TEST(DomainRealm, SourcesInOrderAndTheRealmKept)
{
    WriteDomainMember(DomainMember());
    // Only "-I k1" answers: every source before it is seen failing.
    InstallDomainTool("net", "[ \"$3 $4\" = '-I k1' ] || exit 1; printf 'LDAP server: 10.0.0.1\\nRealm=WG.EXAMPLE\\n'");
    // The script compares its third and fourth arguments, so "ads info -I k1" is the one call that
    // succeeds and "ads info -S k1" still fails.
    ORVAWINJOININFO *pInfo = NewRequest();
    strcpy(pInfo->szPasswordServer, "ps1");
    strcpy(pInfo->szWorkgroup, "WG");
    // The entries keep their line ends, as ORVAWinIGetKDCIP returns them, so "k1\n" has to be
    // trimmed before it reaches "net".
    strcpy(pInfo->szKdcList, "k1\n,k2\n");
    strcpy(pInfo->szRealm, "OTHER");
    const size_t mark = SyslogMark();
    EXPECT_EQ(WINIGetRealm(pInfo), 0);
    // The password server comes first with all three forms, then the workgroup with -w and -S
    // only, then the KDC list. k2 does not appear, because the search stops at the first answer.
    const std::vector<Argv> expected = {
        {"ads", "info", "-w", "ps1"}, {"ads", "info", "-S", "ps1"}, {"ads", "info", "-I", "ps1"},
        {"ads", "info", "-w", "WG"},  {"ads", "info", "-S", "WG"},  {"ads", "info", "-w", "k1"},
        {"ads", "info", "-S", "k1"},  {"ads", "info", "-I", "k1"},
    };
    EXPECT_EQ(ToolCallArgs(kNet), expected);
    // The realm that was found replaces "OTHER", since the two differ by more than case.
    EXPECT_STREQ(pInfo->szRealm, "WG.EXAMPLE");
    EXPECT_TRUE(SyslogHas(mark, "write realm = WG.EXAMPLE"));

    // Equal ignoring case: the request keeps its own spelling.
    InstallDomainTool("net", "printf 'Realm=WG.EXAMPLE\\n'");
    strcpy(pInfo->szRealm, "wg.example");
    EXPECT_EQ(WINIGetRealm(pInfo), 0);
    EXPECT_STREQ(pInfo->szRealm, "wg.example");

    // An empty realm, no source at all.
    InstallDomainTool("net", "printf 'Realm=\\n'");
    size_t m = SyslogMark();
    // An empty answer is a failure and must not wipe the realm that the request already holds.
    EXPECT_EQ(WINIGetRealm(pInfo), -1);
    EXPECT_TRUE(SyslogHas(m, "wini_get_realm:<digits> get empty realm"));
    EXPECT_STREQ(pInfo->szRealm, "wg.example");
    // Without a password server, workgroup or KDC list there is no one to ask, so the call fails
    // even though "net" could be run.
    ORVAWINJOININFO *pEmpty = NewRequest();
    m = SyslogMark();
    EXPECT_EQ(WINIGetRealm(pEmpty), -1);
    EXPECT_TRUE(SyslogHas(m, "WINIGetRealm(<digits>) can't get ads realm"));
    delete pEmpty;
    delete pInfo;
}

// The lookup stores its output in the private "kdc_ip" file and ORVAWinIGetKDCIP reads it back, so
// the order of the calls matters here. Success is 1 for both; a failed lookup gives 0, a failed
// read -1.
TEST(DomainFiles, KdcAndPdcLists)
{
    WriteDomainMember(DomainMember());
    InstallDomainTool("net", "printf 'a\\nb\\n'");
    EXPECT_EQ(ORVAWinISearchLDAP("WG.TEST"), 1);
    EXPECT_EQ(ToolCallArgs(kNet), std::vector<Argv>({{"lookup", "ldap", "WG.TEST"}}));
    char szKdc[128];
    EXPECT_EQ(ORVAWinIGetKDCIP(szKdc, sizeof(szKdc)), 1);
    // The output lines a and b come back joined by a comma, each with its own line end.
    EXPECT_STREQ(szKdc, "a\n,b\n");
    // Four bytes hold three characters and the terminator, so "a\n,b\n" becomes "a\n,". The cut is
    // not reported: the result is still 1.
    EXPECT_EQ(ORVAWinIGetKDCIP(szKdc, 4), 1);  // cut to the buffer
    EXPECT_STREQ(szKdc, "a\n,");
    InstallDomainTool("net", "exit 2");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAWinISearchLDAP("WG.TEST"), 0);
    EXPECT_TRUE(SyslogHas(mark, "win_i_search_ldap:<digits> lookup ldap fail,name=WG.TEST"));
    // An empty file fails just as a missing one does.
    WriteFile(Private("kdc_ip"), "");
    EXPECT_EQ(ORVAWinIGetKDCIP(szKdc, sizeof(szKdc)), -1);
    unlink(Private("kdc_ip").c_str());
    mark = SyslogMark();
    EXPECT_EQ(ORVAWinIGetKDCIP(szKdc, sizeof(szKdc)), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAWinIGetKDCIP(<digits>) open /usr/orva/etc/private/kdc_ip failed"));

    // The address ends at a colon or at the line end. An empty file, a missing one and an address
    // that is too long are told apart by their error codes.
    struct Case {
        const char *szFile;  // nullptr: missing
        int ret;
        const char *szIp;
        uint32_t err;
    } const cases[] = {
        {"10.0.0.1:x\n", 1, "10.0.0.1", 0},
        {"192.168.100.200\n", 1, "192.168.100.200", 0},  // 15 characters
        {"192.168.100.2000\n", -1, "", 0x1100},           // 16
        {"", -1, "", 0x0A00},
        {nullptr, -1, "", 0x0900},
    };
    for (const Case &c : cases) {
        unlink(Private("pdc_ip").c_str());
        if (c.szFile != nullptr) {
            WriteFile(Private("pdc_ip"), c.szFile);
        }
        // The call is given no size, so the buffer must have room for the longest dotted IPv4
        // address: 15 characters and the terminator. The 16 characters of "192.168.100.2000" would
        // not fit and are refused.
        char szIp[16] = "";
        OLIBCErrSet(0);
        EXPECT_EQ(WINIGetPdcIp(szIp), c.ret) << (c.szFile ? c.szFile : "missing");
        EXPECT_STREQ(szIp, c.szIp);
        // Checked on success as well: a good read must leave the cleared code at 0.
        EXPECT_EQ(OLIBCErrGet(), c.err);
    }
}

TEST(DomainFiles, RecordedControllerFreshForThirtySeconds)
{
    const time_t t = 1800000000;
    // The clock is set to a known time, so the ages of 30 and 31 seconds below are exact.
    SetWallClock(t);
    MkdirP("/usr/orva/etc/private", 0700);
    ASSERT_EQ(WINIDomainInfoSet("ads:dc_name", "%s", "dc1.wg.test"), 0);
    ASSERT_EQ(WINIDomainInfoSet("ads:mtime", "%lld", static_cast<long long>(t)), 0);
    EXPECT_EQ(ReadFile(Private("domain_info")), "ads:dc_name=dc1.wg.test\nads:mtime=1800000000\n");
    // A record of exactly 30 seconds still counts as fresh (1) and one of 31 does not (0). A time
    // ahead of the clock, or no time at all, counts as fresh too.
    struct Case {
        const char *szName;
        long long llTime;  // -1: no time key
        int ret;
    } const cases[] = {
        {"30 s", t - 30, 1}, {"31 s", t - 31, 0}, {"future", t + 3600, 1}, {"no time key", -1, 1},
    };
    for (const Case &c : cases) {
        // Writing the whole file anew drops the "ads:mtime" of the case before; without this the
        // case with no time key would still find one.
        WriteFile(Private("domain_info"), "ads:dc_name=dc1.wg.test\n");
        if (c.llTime >= 0) {
            ASSERT_EQ(WINIDomainInfoSet("ads:mtime", "%lld", c.llTime), 0);
        }
        char szDC[64] = "";
        EXPECT_EQ(WINIDomainInfoGetDC("ads:dc_name", "ads:mtime", szDC, sizeof(szDC)), c.ret) << c.szName;
        // The name is filled in for a stale record too, so a caller has to go by the return value
        // and not by the buffer.
        EXPECT_STREQ(szDC, "dc1.wg.test") << c.szName;
    }
    char szDC[64];
    EXPECT_EQ(WINIDomainInfoGetDC("rpc:desthost", "rpc:mtime", szDC, sizeof(szDC)), 0);  // no name

    const size_t mark = SyslogMark();
    OLIBCErrSet(0);
    // A buffer size of 0 is an invalid argument (-1), which differs from the 0 given for a missing
    // or stale name.
    EXPECT_EQ(WINIDomainInfoGetDC("rpc:desthost", "rpc:mtime", szDC, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "wini_domain_info_get_dc:<digits> Invaild Argument (0 < cbDC)=[0]"));
    EXPECT_EQ(WINIDomainInfoSet("k", nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "wini_domain_info_set:<digits> Invaild Argument (NULL != szValueFmt)=[0]"));
}

TEST(DomainSettings, SecurityAndWorkgroupReadPlainly)
{
    // The value is compared with its case: "ads" counts as ADS and "ADS" does not.
    struct Case {
        const char *szSecurity;
        int fAds;
    } const cases[] = {{"ads", 1}, {"ADS", 0}, {"domain", 0}, {"user", 0}};
    for (const Case &c : cases) {
        DomainMember m;
        m.security = c.szSecurity;
        WriteDomainMember(m);
        EXPECT_EQ(WINIIsSecurityAds(), c.fAds) << c.szSecurity;
    }
    char szWg[8];
    EXPECT_EQ(ORVAWinWorkgroupGet(szWg, sizeof(szWg)), 0);
    EXPECT_STREQ(szWg, "WG");
    // This file has no workgroup key, which makes the next read fail.
    WriteFile("/usr/orva/etc/smb.conf", "[global]\n\tsecurity=user\n");
    EXPECT_EQ(WINIIsSecurityAds(), 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAWinWorkgroupGet(szWg, sizeof(szWg)), -1);
    // The buffer held "WG" from the read before, so this shows that a failure empties it.
    EXPECT_STREQ(szWg, "");
    EXPECT_TRUE(SyslogHas(mark, "win_workgroup_get:<digits> Failed to get workgroup information."));

    // The state file holds the latest state only.
    ASSERT_EQ(WINIState1Set("ORVAWinJoin1", "start"), 0);
    ASSERT_EQ(WINIState1Set("WINIWorkgroup", "Error System."), 0);
    EXPECT_EQ(ReadFile("/var/log/winlock.state"), "WINIWorkgroup=Error System.\n");
}
