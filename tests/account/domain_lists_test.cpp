// The domain user and group lists: the background fetch and its methods,
// the authentication user, lookups by SID, the share cache.
#include <dirent.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "account_test_util.h"
#include "sandbox/clock_harness.h"
#include "sandbox/domain_harness.h"

using namespace orvatest;

namespace {

const char kNet[] = "/usr/orva/bin/net";
const char kWbinfo[] = "/usr/orva/bin/wbinfo";
const char kGroupList[] = "/usr/orva/etc/private/domain_group";
const char kUserList[] = "/usr/orva/etc/private/domain_user";
const char kGroupPid[] = "/tmp/domain_group.pid";
// The password holds a percent sign of its own, so a split at any but the first one after the user
// name would show up as a wrong password. The fake tool's script doubles each percent sign because
// printf reads it as a format.
const char kSecret[] = "s3cr3t%pw";
// "net getauthuser" answering WG\alice with the secret.
const char kAuthUser[] = "[ \"$1\" = getauthuser ] && { printf 'WG\\\\alice%%s3cr3t%%pw\\n'; exit 0; }; ";

using Argv = std::vector<std::string>;

// Starts a fetch; the fetching child ends with the fetch's result, which the
// caller gets back (0 or 1) once it is gone.
int FetchAndReap(unsigned fGroup)
{
    // The call can return in two processes, the caller and the fetching child. Comparing process
    // ids afterwards tells them apart.
    const pid_t pidSelf = getpid();
    const int ret = ORVAWinGetDomainUG(fGroup);
    if (getpid() != pidSelf) {
        // The child must end here, or it would run the rest of the test a second time. _exit skips
        // the exit handlers and buffered output inherited from the test process.
        _exit(ret == 0 ? 0 : 1);
    }
    // Just the caller gets this far. Its 0 says that the fetch was started, not that it worked;
    // that result comes from the child's exit status.
    EXPECT_EQ(ret, 0);
    return ReapFetch(fGroup ? kGroupPid : "/tmp/domain_user.pid");
}

bool FileHolds(const std::string &path, const std::string &text)
{
    // A missing file counts as not holding the text, so a state file that was never written passes
    // a check for absence.
    return FileExists(path) && ReadFile(path).find(text) != std::string::npos;
}

// The authentication user's password reached no argument vector, log line,
// state file or private file.
void ExpectSecretNowhere(size_t mark)
{
    // The searches use just the part of the password before its percent sign, so a copy that was
    // split there is found as well.
    for (const char *szTool : {kNet, kWbinfo}) {
        for (const FakeCall &call : FakeProgramCalls(szTool)) {
            for (const std::string &arg : call.argv) {
                EXPECT_EQ(arg.find("s3cr3t"), std::string::npos) << arg;
            }
        }
    }
    for (const std::string &text : SyslogTextsSince(mark)) {
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    }
    EXPECT_FALSE(FileHolds("/var/log/winlock.state", "s3cr3t"));
    DIR *pDir = opendir("/usr/orva/etc/private");
    // ASSERT_NE returns from this helper alone: the calling test records the failure and goes on.
    ASSERT_NE(pDir, nullptr);
    while (const struct dirent *pEnt = readdir(pDir)) {
        const std::string path = std::string("/usr/orva/etc/private/") + pEnt->d_name;
        // Skips "." and ".." along with subfolders, whose contents are not searched.
        if (pEnt->d_type == DT_REG) {
            EXPECT_FALSE(FileHolds(path, "s3cr3t")) << path;
        }
    }
    closedir(pDir);
}

}  // namespace

TEST(DomainFetch, LivePidFileBlocksDeadOneDoesNot)
{
    WriteDomainMember(DomainMember());
    InstallDomainTool("net", "exit 1");
    InstallDomainTool("wbinfo", "printf 'WG\\\\g1:\\n'");
    // The test's own process id belongs to a process that is surely running, so the file looks
    // like that of a fetch in progress.
    WriteFile(kGroupPid, std::to_string(getpid()) + "\n");
    // Called directly, not through FetchAndReap, because no child is expected. A fetch already
    // running is no error for the caller: it gets 0, no tool is run and the pid file keeps its
    // contents.
    EXPECT_EQ(ORVAWinGetDomainUG(1), 0);
    EXPECT_TRUE(ToolCallArgs(kNet).empty());
    EXPECT_TRUE(ToolCallArgs(kWbinfo).empty());
    EXPECT_EQ(ReadFile(kGroupPid), std::to_string(getpid()) + "\n");

    // A fetch that died left its pid file behind.
    const pid_t pidGone = fork();
    if (pidGone == 0) {
        _exit(0);
    }
    // The child has to be reaped before its id is used. Until then it stays as a zombie, and its
    // id would still count as an existing process.
    ASSERT_EQ(waitpid(pidGone, nullptr, 0), pidGone);
    WriteFile(kGroupPid, std::to_string(pidGone) + "\n");
    const size_t mark = SyslogMark();
    EXPECT_EQ(FetchAndReap(1), 0);
    // One recorded call in all: the blocked attempt above added none, and the stale pid file did
    // not stop this one.
    EXPECT_EQ(ToolCallArgs(kWbinfo), std::vector<Argv>({{"--domain=WG", "-g"}}));
    EXPECT_EQ(ReadFile(kGroupList), "WG\\g1:\n");
    EXPECT_FALSE(FileExists(kGroupPid));
    EXPECT_TRUE(SyslogHas(mark, "win_get_domain_ug:<digits> domain group starts building."));
    EXPECT_TRUE(SyslogHas(mark, "win_get_domain_ug:<digits> stale pid file /tmp/domain_group.pid<any>"));

    // The argument picks users (0) or groups (1); another value is refused.
    EXPECT_EQ(ORVAWinGetDomainUG(2), -1);
}

TEST(DomainFetch, Nt4MemberTriesTheControllerThenWinbind)
{
    DomainMember m;
    m.security = "domain";
    // A star names no particular server, so the controller has to come from the pdc_ip file.
    m.passwordServer = "*";
    WriteDomainMember(m);
    WriteFile("/usr/orva/etc/private/pdc_ip", "10.0.0.5\n");
    // The user's run exits 0 without a list: failed all the same.
    InstallDomainTool("net", std::string(kAuthUser) + "[ \"$5\" = -U ] && exit 0; exit 1");
    InstallDomainTool("wbinfo", "printf 'WG\\\\g1:\\n'; printf 'warning\\n' >&2; printf 'WG\\\\g2:\\n'");
    const size_t mark = SyslogMark();
    EXPECT_EQ(FetchAndReap(1), 0);
    // The first getauthuser belongs to the round for "*", which has no server to query and so
    // makes no rpc call. The second opens the round for the address in pdc_ip: first as the user,
    // then with -P. In the user's run the script sees -U as its fifth argument and exits 0 with no
    // output, which must not end the search.
    const std::vector<Argv> expected = {
        {"getauthuser"},
        {"getauthuser"},
        {"rpc", "group", "-S", "10.0.0.5", "-U", "alice"},
        {"rpc", "group", "-S", "10.0.0.5", "-P"},
    };
    EXPECT_EQ(ToolCallArgs(kNet), expected);
    EXPECT_EQ(ToolCallArgs(kWbinfo), std::vector<Argv>({{"--domain=WG", "-g"}}));
    const std::vector<FakeCall> calls = FakeProgramCalls(kNet);
    // Stops the test here if calls are missing, since the next lines index the third and fourth.
    ASSERT_EQ(calls.size(), 4u);
    // The password travels on standard input with a closing newline, which keeps it out of the
    // argument vector. The -P run gets no input.
    EXPECT_EQ(calls[2].stdinData, std::string(kSecret) + "\n");
    EXPECT_EQ(calls[3].stdinData, "");
    // Error output joins the winbind list, as the tool printed it.
    EXPECT_EQ(ReadFile(kGroupList), "WG\\g1:\nwarning\nWG\\g2:\n");
    EXPECT_TRUE(SyslogHas(mark, "wini_run_list_command:<digits> get domain user or group fail, get empty list"));
    EXPECT_TRUE(SyslogHas(mark, "win_get_domain_ug:<digits> query domain user/group fail using specify ip=*"));
    EXPECT_TRUE(SyslogHas(mark, "win_get_domain_ug:<digits> query domain user/group fail using pdc ip=10.0.0.5"));
    EXPECT_TRUE(SyslogHas(mark, "win_get_domain_ug:<digits> get domain ug with method 2"));
    ExpectSecretNowhere(mark);
}

TEST(DomainFetch, AdsMemberWithoutServersThenTheKdcList)
{
    WriteDomainMember(DomainMember());
    // One server to a line; they are tried in file order.
    WriteFile("/usr/orva/etc/private/kdc_ip", "k1\nk2\n");
    // Only the user's run against k2 answers.
    InstallDomainTool("net", std::string(kAuthUser) +
                                 "[ \"$4 $5\" = 'k2 -U' ] || exit 1; printf 'WG\\\\alice:\\nWG\\\\bob:\\n\\n'");
    InstallDomainTool("wbinfo", "exit 1");
    const size_t mark = SyslogMark();
    EXPECT_EQ(FetchAndReap(0), 0);
    // Without a server the user's run and then the -P run fail. The next round asks for the user
    // again and goes through the list: k1 fails as the user, k2 answers. No -P run with a server
    // appears, because the user's run is tried on the next server first and the fetch stops at the
    // first list it gets.
    const std::vector<Argv> expected = {
        {"getauthuser"},
        {"ads", "user", "-U", "alice"},
        {"ads", "user", "-P"},
        {"getauthuser"},
        {"ads", "user", "-S", "k1", "-U", "alice"},
        {"ads", "user", "-S", "k2", "-U", "alice"},
    };
    EXPECT_EQ(ToolCallArgs(kNet), expected);
    // Winbind is a fallback and is not asked once net has delivered a list.
    EXPECT_TRUE(ToolCallArgs(kWbinfo).empty());
    // The list is stored as printed, trailing blank line included.
    EXPECT_EQ(ReadFile(kUserList), "WG\\alice:\nWG\\bob:\n\n");
    for (const FakeCall &call : FakeProgramCalls(kNet)) {
        const bool fUser = std::find(call.argv.begin(), call.argv.end(), "-U") != call.argv.end();
        EXPECT_EQ(call.stdinData, fUser ? std::string(kSecret) + "\n" : "") << call.argv[1];
    }
    EXPECT_TRUE(SyslogHas(mark, "win_get_domain_ug:<digits> query domain user/group fail using specify ip="));
    ExpectSecretNowhere(mark);
}

TEST(DomainFetch, FailedFetchKeepsTheOldList)
{
    WriteDomainMember(DomainMember());
    WriteFile(kGroupList, "WG\\old:\n", 0644);
    InstallDomainTool("net", std::string(kAuthUser) + "exit 1");
    InstallDomainTool("wbinfo", "exit 0");  // exits 0 with nothing: failed
    const size_t mark = SyslogMark();
    // Here 1 is the child's exit status: net and winbind both gave no list.
    EXPECT_EQ(FetchAndReap(1), 1);
    // The stored list may be replaced only after a successful fetch; emptying it beforehand would
    // lose the last known names.
    EXPECT_EQ(ReadFile(kGroupList), "WG\\old:\n");
    // The pid file goes after a failure too, so it cannot hold up the next fetch.
    EXPECT_FALSE(FileExists(kGroupPid));
    EXPECT_TRUE(SyslogHas(mark, "win_get_domain_ug:<digits> query domain user/group fail using method=2"));
    ExpectSecretNowhere(mark);
}

TEST(DomainAuthUser, SplitAtBackslashAndPercent)
{
    WriteDomainMember(DomainMember());
    // The cb fields are the buffer sizes passed in, terminator included. "DOM", "user" and "pa%ss"
    // need 4, 5 and 6 bytes, so the sizes 3, 4 and 5 in the "too long" cases are each one byte
    // short. An answer with neither separator is taken whole as the user name and succeeds. Output
    // after the first line is ignored.
    struct Case {
        const char *szName;
        const char *szScript;
        int cbDomain, cbUser, cbPass;
        int ret;
        const char *szDomain, *szUser, *szPass;
        const char *szLog;
    } const cases[] = {
        {"whole", "printf 'DOM\\\\user%%pa%%ss\\nnext\\n'", 4, 5, 6, 0, "DOM", "user", "pa%ss", nullptr},
        {"domain too long", "printf 'DOM\\\\user%%pa%%ss\\n'", 3, 5, 6, -1, "", "", "",
         "wini_get_wbinfo_auth_user:<digits> get auth user, domain buffer size not enough"},
        {"user too long", "printf 'DOM\\\\user%%pa%%ss\\n'", 4, 4, 6, -1, "", "", "",
         "wini_get_wbinfo_auth_user:<digits> get auth user, user buffer size not enough"},
        {"pass too long", "printf 'DOM\\\\user%%pa%%ss\\n'", 4, 5, 5, -1, "", "", "",
         "wini_get_wbinfo_auth_user:<digits> get auth user, pass buffer size not enough"},
        {"parts missing", "printf 'user\\n'", 4, 5, 6, 0, "", "user", "", nullptr},
        {"no output", "exit 0", 4, 5, 6, -1, "", "", "", "wini_get_wbinfo_auth_user:<digits> verify auth user fail"},
        {"password cut at a NUL", "printf 'DOM\\\\user%%pa\\000ss\\n'", 4, 5, 6, -1, "", "", "",
         "wini_get_wbinfo_auth_user:<digits> verify auth user fail"},
        {"only a NUL", "printf '\\000\\n'", 4, 5, 6, -1, "", "", "",
         "wini_get_wbinfo_auth_user:<digits> verify auth user fail"},
    };
    for (const Case &c : cases) {
        InstallDomainTool("net", c.szScript);
        // The buffers start as "x" so that the empty strings expected on failure must have been
        // written by the call. One part that does not fit empties all three.
        char szDomain[8] = "x", szUser[8] = "x", szPass[8] = "x";
        const size_t mark = SyslogMark();
        EXPECT_EQ(WINIGetWbinfoAuthUser(szDomain, c.cbDomain, szUser, c.cbUser, szPass, c.cbPass), c.ret) << c.szName;
        EXPECT_STREQ(szDomain, c.szDomain) << c.szName;
        EXPECT_STREQ(szUser, c.szUser) << c.szName;
        EXPECT_STREQ(szPass, c.szPass) << c.szName;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog)) << c.szName;
        }
        // Expecting exactly one call per case relies on each install of the tool starting a fresh
        // call record.
        EXPECT_EQ(ToolCallArgs(kNet), std::vector<Argv>({{"getauthuser"}})) << c.szName;
    }
    // With the program gone it cannot be started at all, which is logged differently from a tool
    // that ran and printed nothing.
    ASSERT_EQ(unlink(kNet), 0);
    char szDomain[8], szUser[8], szPass[8];
    const size_t mark = SyslogMark();
    EXPECT_EQ(WINIGetWbinfoAuthUser(szDomain, 8, szUser, 8, szPass, 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "wini_get_wbinfo_auth_user:<digits> get auth user fail"));
    // A zero buffer size is rejected as a bad parameter. The tool is still missing here, so the
    // log text is what tells the two failures apart.
    EXPECT_EQ(WINIGetWbinfoAuthUser(szDomain, 0, szUser, 8, szPass, 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "wini_get_wbinfo_auth_user:<digits> get auth user parameter fail"));
}

TEST(DomainLookups, NameAndDomainSid)
{
    WriteDomainMember(DomainMember());
    // The answer ends in a type number that must be cut off. The name itself contains a space, so
    // the cut belongs at the last one: "DOM\Domain Admins 2" gives "DOM\Domain Admins".
    InstallDomainTool("wbinfo", "printf 'DOM\\\\Domain Admins 2\\n'");
    char szName[64];
    EXPECT_EQ(ORVADomainNameGetBySid("S-1-5-21-1-2-3-512", szName, sizeof(szName)), 0);
    EXPECT_STREQ(szName, "DOM\\Domain Admins");
    EXPECT_EQ(ToolCallArgs(kWbinfo), std::vector<Argv>({{"-s", "S-1-5-21-1-2-3-512"}}));
    InstallDomainTool("wbinfo", "exit 1");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADomainNameGetBySid("S-1-5-21-9", szName, sizeof(szName)), -1);
    EXPECT_TRUE(SyslogHas(mark, "domain_name_get_by_sid:<digits> Get name fail. sid=S-1-5-21-9"));
    // A NUL cuts the name short: no name.
    InstallDomainTool("wbinfo", "printf 'DOM\\\\Dom\\000ain Admins 2\\n'");
    strcpy(szName, "x");
    mark = SyslogMark();
    EXPECT_EQ(ORVADomainNameGetBySid("S-1-5-21-1-2-3-512", szName, sizeof(szName)), -1);
    // On failure this lookup leaves the caller's buffer as it was, unlike WINIGetWbinfoAuthUser,
    // which empties its buffers.
    EXPECT_STREQ(szName, "x");
    EXPECT_TRUE(SyslogHas(mark, "domain_name_get_by_sid:<digits> Get name fail. sid=S-1-5-21-1-2-3-512"));

    // A result of 1 means a SID was found, 0 that there is no domain to ask about, -1 an error
    // with its code in err. "S-1-5-21-1-2-3" has 14 characters and needs 15 bytes, so a size of 14
    // fails. A line whose SID is empty or cut short is passed over, and a whole one further down
    // still counts.
    struct Case {
        const char *szName;
        const char *szSecurity;
        bool fRunSamba;
        const char *szAnswer;  // printed by wbinfo -D
        size_t cbSID;
        int ret;
        uint32_t err;
        const char *szSID;
    } const cases[] = {
        {"member", "ads", true, "Name              : WG\nSID               : S-1-5-21-1-2-3\n", 64, 1, 0,
         "S-1-5-21-1-2-3"},
        {"no member", "user", true, "SID : S-1-5-21-1-2-3\n", 64, 0, 0, ""},
        {"SMB off", "ads", false, "SID : S-1-5-21-1-2-3\n", 64, 0, 0, ""},
        {"buffer too small", "ads", true, "SID : S-1-5-21-1-2-3\n", 14, -1, 0x2900, ""},
        {"line ends at the colon", "ads", true, "SID:\nName : WG\n", 64, -1, 0xDB00, ""},
        {"SID of NULs", "ads", true, "SID:\\000\\000\\000\n", 64, -1, 0xDB00, ""},
        {"SID cut at a NUL, then a whole one", "ads", true, "SID : S-1-5\\000-21\nSID : S-1-5-21-1-2-3\n", 64, 1, 0,
         "S-1-5-21-1-2-3"},
        {"no SID line", "domain", true, "Name : WG\n", 64, -1, 0xDB00, ""},
    };
    for (const Case &c : cases) {
        DomainMember m;
        m.security = c.szSecurity;
        m.runSamba = c.fRunSamba;
        WriteDomainMember(m);
        // The answer serves as the printf format, which turns \000 into a real NUL byte. A percent
        // sign in it would have to be doubled.
        InstallDomainTool("wbinfo", std::string("printf '") + c.szAnswer + "'");
        char szSID[64] = "";
        // Cleared for each case, since a code left by an earlier failure would spoil the cases
        // that expect 0.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAWinDomSidGet(szSID, c.cbSID), c.ret) << c.szName;
        EXPECT_STREQ(szSID, c.szSID) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szName;
        if (c.ret == 0) {
            // Without membership or with SMB off, the answer comes from the configuration alone
            // and winbind is not bothered.
            EXPECT_TRUE(ToolCallArgs(kWbinfo).empty()) << c.szName;
        } else {
            // ADS asks by realm, NT4 by workgroup.
            const char *szDomain = strcmp(c.szSecurity, "ads") == 0 ? "WG.TEST" : "WG";
            EXPECT_EQ(ToolCallArgs(kWbinfo), std::vector<Argv>({{"-D", szDomain}})) << c.szName;
        }
    }
    mark = SyslogMark();
    EXPECT_EQ(ORVAWinDomSidGet(nullptr, 64), -1);
    EXPECT_TRUE(SyslogHas(mark, "win_dom_sid_get:<digits> Invaild Argument (((void *)0) != szSID)=[0]"));
}

TEST(DomainLookups, ShareCacheAndStaleness)
{
    MkdirP("/tmp/webfm");
    // The marker text may stand at the end or in the middle of a file name; both are share caches.
    // The third name lacks it and must survive.
    for (const char *szName : {"u1.webfm.domain.validshare", "webfm.domain.validshare.2", "webfm.local.share"}) {
        WriteFile(std::string("/tmp/webfm/") + szName, "x\n");
    }
    // A folder with a matching name is left alone and does not turn the result into an error.
    MkdirP("/tmp/webfm/dir.webfm.domain.validshare");
    EXPECT_EQ(ORVAWinRemoveDomainShareCache(), 0);
    EXPECT_FALSE(FileExists("/tmp/webfm/u1.webfm.domain.validshare"));
    EXPECT_FALSE(FileExists("/tmp/webfm/webfm.domain.validshare.2"));
    EXPECT_TRUE(FileExists("/tmp/webfm/webfm.local.share"));
    EXPECT_TRUE(FileExists("/tmp/webfm/dir.webfm.domain.validshare"));
    // The two survivors are removed first because rmdir fails on a folder that is not empty.
    ASSERT_EQ(rmdir("/tmp/webfm/dir.webfm.domain.validshare"), 0);
    ASSERT_EQ(unlink("/tmp/webfm/webfm.local.share"), 0);
    ASSERT_EQ(rmdir("/tmp/webfm"), 0);
    // A missing cache folder is reported as an error, not as nothing to do.
    EXPECT_EQ(ORVAWinRemoveDomainShareCache(), -1);
    // A link planted at the name is not followed into another folder.
    WriteFile("/root/other/keep.webfm.domain.validshare", "x\n");
    ASSERT_EQ(symlink("/root/other", "/tmp/webfm"), 0);
    EXPECT_EQ(ORVAWinRemoveDomainShareCache(), -1);
    EXPECT_TRUE(FileExists("/root/other/keep.webfm.domain.validshare"));
    ASSERT_EQ(unlink("/tmp/webfm"), 0);

    // To the second, with the stand-in clock.
    const time_t t = 1800000000;
    // The wall clock is fixed so that the ages below are exact; with a running clock, 300 could
    // turn into 301 during the test.
    SetWallClock(t);
    WriteFile(kUserList, "WG\\alice:\n");
    // The limit is inclusive: a list 300 seconds old is still fresh, one of 301 is stale.
    for (const auto &[age, stale] : std::vector<std::pair<time_t, int>>{{300, 0}, {301, 1}}) {
        SetMTime(kUserList, t - age);
        EXPECT_EQ(ORVAWinIsFileStale(kUserList), stale) << age;
    }
    // A list that does not exist counts as stale.
    EXPECT_EQ(ORVAWinIsFileStale("/usr/orva/etc/private/missing"), 1);
}
