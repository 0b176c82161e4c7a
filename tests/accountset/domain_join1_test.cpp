// Switching between workgroup and domain membership: backups and their
// restore, SMB through service control, the winbind sources, the
// controller's port 445 in a private network, the background children.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/net_harness.h"
#include "orva/domain.h"
#include "orva/domain_join.h"
#include "sandbox/domain_harness.h"
#include "sandbox/service_harness.h"
#include "share/share_test_util.h"

using namespace orvatest;

namespace {

const char kSmbConf[] = "/usr/orva/etc/smb.conf";
const char kState[] = "/var/log/winlock.state";
const char kPrivate[] = "/usr/orva/etc/private/";
const char kNss[] = "/etc/nsswitch.conf";
// The space is deliberate: a password split at blanks would fail the exact comparison with what
// "net" reads on standard input.
const char kPassword[] = "Pa55 w0rd";

using Argv = std::vector<std::string>;

// Keeps the strings alive that info points into. A copied Request would still point into the
// source's strings, and assigning a new text to one may move its buffer, so the pointers have to
// be set again after either.
struct Request {
    ORVAWINJOININFO info{};
    std::string name, account = "joiner", password = kPassword;
    Request(uint32_t mode, const std::string &n) : name(n)
    {
        // Mode 0 takes the name as a workgroup. Modes 1 and 2 join a domain, and mode 1 also
        // fetches the user and group lists afterwards.
        info.dwMode = mode;
        info.szName = name.data();
        info.szAccount = account.data();
        info.szPassword = password.data();
    }
};

std::string Private(const std::string &name)
{
    return kPrivate + name;
}

// A member of security (ads, domain or user) with SMB on, the service
// stand-ins, nsswitch lines, the private lists and a silent kinit.
void Member(const std::string &security, const std::string &nssSources = "files")
{
    DomainMember m;
    m.security = security;
    WriteDomainMember(m);
    // Tests that call Member() more than once compare the service journal as a whole after each
    // join, so they rely on it starting empty here.
    InstallServiceStandIns();
    // The hosts line never gets the extra source: tests compare the complete file and so notice a
    // join that edits more than passwd, shadow and group.
    WriteFile(kNss, "passwd: " + nssSources + "\nshadow: " + nssSources + "\ngroup: " + nssSources + "\nhosts: files\n",
              0644);
    WriteFile(Private("domain_user"), "WG\\alice\n", 0600);
    WriteFile(Private("domain_group_member"), "x\n", 0600);
    FakeProgram kinit;
    InstallFakeProgram("/usr/orva/sbin/kinit", kinit);
    // These tools succeed and print nothing. A test that needs one to fail installs it again after
    // Member(), as the NT4 case does with nmblookup.
    for (const char *sz : {"orvasyncdctime", "orvadctest", "nmblookup", "wbinfo"}) {
        InstallDomainTool(sz, "exit 0");
    }
}

// "net": a join named by joinOk ("ads join", "rpc join") succeeds and records
// its controller dcAge seconds ago; smb.ads is copied at each join.
void Net(const std::string &joinOk, int dcAge = 0, const std::string &dc = "127.0.0.1")
{
    // With "none" the rpc keys are picked but not written, since no call of the script equals that
    // text and both joins are refused.
    const std::string key = joinOk == "ads join" ? "ads:dc_name" : "rpc:desthost";
    const std::string tkey = joinOk == "ads join" ? "ads:mtime" : "rpc:mtime";
    // The copy of smb.ads is appended before the verdict, so refused joins leave theirs too. The
    // time is worked out when the join runs: Net("rpc join", 31) called at second 1000 records
    // rpc:mtime=969. Apart from the joins and "lookup ldap", subcommands end with 0.
    InstallDomainTool("net",
                      "case \"$1 $2\" in\n"
                      "'ads join'|'rpc join') cat /usr/orva/etc/smb.ads >> /tmp/smbads.copies\n"
                      "  if [ \"$1 $2\" = '" +
                          joinOk + "' ]; then printf '" + key + "=" + dc + "\\n" + tkey + "=%s\\n' $(( $(date +%s) - " +
                          std::to_string(dcAge) +
                          " )) > /usr/orva/etc/private/domain_info; echo joined; exit 0; fi\n"
                          "  echo refused >&2; exit 1;;\n"
                          "'lookup ldap') exit 1;;\n"
                          "esac\nexit 0\n");
}

// A listener on 127.0.0.1:445 in this test's own network.
int Listen445()
{
    // Close-on-exec keeps the socket out of the programs the join starts. A background child that
    // inherited it would hold port 445 open after the test's close(), and the next case needs the
    // port shut.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(445);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)), 0);
    // No accept() is needed: the kernel completes connections into the backlog, which is enough
    // for a check that the port can be reached.
    EXPECT_EQ(listen(fd, 8), 0);
    return fd;
}

std::vector<std::string> SmbJournal()
{
    std::vector<std::string> out;
    for (const std::string &line : ServiceJournal()) {
        // rfind with start 0 matches at the beginning of the line only. Entries of other services
        // are dropped, so their order cannot disturb the comparisons.
        if (line.rfind("S80samba.sh", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Waits up to 10 s for the stand-in at path to have been called n times.
std::vector<FakeCall> WaitCalls(const std::string &path, size_t n)
{
    for (int i = 0; i < 1000; i++) {
        std::vector<FakeCall> calls = FakeProgramCalls(path);
        // Returns as soon as n calls are there, so a result of exactly n does not prove that no
        // further call follows.
        if (calls.size() >= n) {
            return calls;
        }
        usleep(10000);
    }
    // After the timeout the short list goes back to the caller, whose own size check reports the
    // failure.
    return FakeProgramCalls(path);
}

// Everything the join may have touched, for byte comparisons.
std::map<std::string, std::string> Files()
{
    std::map<std::string, std::string> out;
    for (const std::string &path : {std::string(kSmbConf), Private("workgroup"), Private("domain_user"),
                                    Private("domain_group"), std::string(kNss)}) {
        // The marker tells a missing file from an empty one, so a restore that creates an empty
        // file in place of none is caught. The ".bak" copies are left out of the map, since a join
        // that fails may still have made them.
        out[path] = FileExists(path) ? ReadFile(path) : "<absent>";
    }
    return out;
}

}  // namespace

TEST(WinJoin, BadWorkgroupChangesNothing)
{
    Member("user");
    const auto before = Files();
    // The semicolon passes the check for unsafe texts but breaks the workgroup name rule. That
    // rule is applied after the backups, which is why the ".bak" files exist here and not in
    // UnsafeTextsRefusedBeforeAnything.
    Request req(0, "home;group");
    EXPECT_EQ(ORVAWinJoin1(&req.info), -1);
    EXPECT_EQ(ReadFile(kState), "ORVAWinJoin1=Invalid workgroup name.\n");
    EXPECT_EQ(Files(), before);
    // Backed up before the check, SMB never stopped.
    EXPECT_EQ(ReadFile(std::string(kSmbConf) + ".bak"), before.at(kSmbConf));
    EXPECT_EQ(ReadFile(Private("domain_user.bak")), "WG\\alice\n");
    EXPECT_EQ(ReadFile(Private("domain_group_member.bak")), "x\n");
    EXPECT_TRUE(SmbJournal().empty());
}

TEST(WinJoin, LeavingAdsForAWorkgroup)
{
    Member("ads", "files winbind");
    // Left over from the domain membership; moving to a workgroup has to remove it.
    WriteFile(Private(".cannot_connect_to_dc"), "");
    Request req(0, "home");
    ASSERT_EQ(ORVAWinJoin1(&req.info), 0);
    EXPECT_EQ(ReadFile(kState), "ORVAWinJoin1=success\n");
    // One stop and one start, in that order: the new settings are taken up by a single restart.
    EXPECT_EQ(SmbJournal(), (std::vector<std::string>{"S80samba.sh stop", "S80samba.sh start"}));
    EXPECT_EQ(ReadFile(kNss), "passwd: files\nshadow: files\ngroup: files\nhosts: files\n");
    const std::string conf = ReadFile(kSmbConf);
    EXPECT_NE(conf.find("\tsecurity=user\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\tworkgroup=HOME\n"), std::string::npos) << conf;
    // The ads realm must not survive the move; "*" takes its place.
    EXPECT_NE(conf.find("\trealm=*\n"), std::string::npos) << conf;
    EXPECT_FALSE(FileExists(Private(".cannot_connect_to_dc")));
}

TEST(WinJoin, AdsJoinAndTheControllersPort)
{
    nettest::PrivateNetwork();
    // The port matters only while the controller's record is fresh. With no listener, a record of
    // age 0 fails the join and one of 31 s lets it pass, so the cases place the limit somewhere
    // between 0 and 31 s.
    struct Case {
        bool fListen;
        int dcAge;
        int ret;
    } const cases[] = {{true, 0, 0}, {false, 0, -1}, {false, 31, 0}};
    for (const Case &c : cases) {
        Member("user");
        WriteFile(Private("workgroup"), "Workgroup: OLDWG\n", 0644);
        // The record of the previous case would otherwise still be there, with its own age.
        unlink(Private("domain_info").c_str());
        Net("ads join", c.dcAge);
        const int fd = c.fListen ? Listen445() : -1;
        const auto before = Files();
        Request req(2, "corp.test");
        // The name has a dot and serves as the realm, so the workgroup is given apart. Both are
        // expected in upper case: CORP.TEST and CORP.
        strcpy(req.info.szWorkgroup, "corp");
        EXPECT_EQ(ORVAWinJoin1(&req.info), c.ret) << c.fListen << c.dcAge;
        if (fd >= 0) {
            close(fd);
        }
        if (c.ret == 0) {
            EXPECT_EQ(ReadFile(kState), "ORVAWinJoin1=success\n");
            EXPECT_EQ(ReadFile(kNss),
                      "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\nhosts: files\n");
            EXPECT_EQ(SmbJournal(), (std::vector<std::string>{"S80samba.sh stop", "S80samba.sh start"}));
            const std::string conf = ReadFile(kSmbConf);
            EXPECT_NE(conf.find("\tsecurity=ads\n"), std::string::npos) << conf;
            EXPECT_NE(conf.find("\trealm=CORP.TEST\n"), std::string::npos) << conf;
            EXPECT_NE(conf.find("\tworkgroup=CORP\n"), std::string::npos) << conf;
            continue;
        }
        // "net ads join" itself succeeded here. The failure comes from the port check after it, so
        // settings already changed for the join have to be rolled back.
        EXPECT_EQ(ReadFile(kState),
                  "ORVAWinJoin1=445/tcp is unreachable for DC. Please check the network and firewall settings.\n");
        // Restored; the controller test runs in the background.
        std::map<std::string, std::string> after = Files();
        EXPECT_EQ(after.at(kSmbConf), before.at(kSmbConf));
        EXPECT_EQ(after.at(Private("workgroup")), before.at(Private("workgroup")));
        EXPECT_EQ(after.at(Private("domain_group")), "<absent>");
        // SMB is not touched until the join has held, so a failed one leaves the service running.
        EXPECT_TRUE(SmbJournal().empty());
        std::vector<FakeCall> calls = WaitCalls("/usr/orva/bin/orvadctest", 1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].argv, (Argv{"/usr/orva/bin/orvadctest", "CORP", "CORP.TEST"}));
    }
}

TEST(WinJoin, Nt4AfterAdsAndBothFailing)
{
    Member("user");
    InstallDomainTool("nmblookup", "exit 1");
    // "ads join" is refused, so the NT4 join has to follow it. The age of 31 s keeps the port
    // check out, as this test opens no listener.
    Net("rpc join", 31);
    Request req(2, "corp");
    ASSERT_EQ(ORVAWinJoin1(&req.info), 0);
    EXPECT_NE(ReadFile(kSmbConf).find("\tsecurity=domain\n"), std::string::npos);
    // A dotless name without a workgroup is the workgroup.
    EXPECT_NE(ReadFile("/tmp/smbads.copies").find("workgroup=CORP\n"), std::string::npos);

    Member("user");
    const auto before = Files();
    Net("none");
    EXPECT_EQ(ORVAWinJoin1(&req.info), -1);
    EXPECT_EQ(Files(), before);  // files absent before stay absent
    EXPECT_TRUE(SmbJournal().empty());
    EXPECT_EQ(WaitCalls("/usr/orva/bin/orvadctest", 1).size(), 1u);
    // The text of the inner step stays in the state file, so the prefix is not ORVAWinJoin1 for
    // this failure.
    EXPECT_EQ(ReadFile(kState), "WINICheckAndJoinDomain=join domain fail\n");
}

TEST(WinJoin, ModeOneFetchesTheListsModeTwoDoesNot)
{
    for (uint32_t mode : {1u, 2u}) {
        Member("user");
        Net("rpc join", 31);
        InstallServiceStandIns();
        // The fetch waits for winbindd in the process list, as the appliance's ps lists it.
        InstallProcessList();
        Request req(mode, "corp");
        const pid_t winbindd = StartNamedProcess("winbindd");
        ASSERT_EQ(ORVAWinJoin1(&req.info), 0) << mode;
        if (mode == 2) {
            // An absence cannot be waited for; 0.3 s gives a wrongly started fetch time to show
            // up.
            usleep(300000);
            for (const FakeCall &call : FakeProgramCalls("/usr/orva/bin/net")) {
                EXPECT_NE(call.argv[1], "setauthuser");
            }
            EXPECT_EQ(SmbJournal(), (std::vector<std::string>{"S80samba.sh stop", "S80samba.sh start"}));
            kill(winbindd, SIGKILL);
            continue;
        }
        bool fAuth = false;
        // There is no waiting here: "setauthuser" has to have run before ORVAWinJoin1 returns,
        // while the list fetch goes on in the background.
        for (const FakeCall &call : FakeProgramCalls("/usr/orva/bin/net")) {
            if (call.argv[1] == "setauthuser") {
                fAuth = true;
                EXPECT_EQ(call.argv, (Argv{"/usr/orva/bin/net", "setauthuser", "-U", "joiner"}));
                EXPECT_EQ(call.stdinData, std::string(kPassword) + "\n");
            }
        }
        EXPECT_TRUE(fAuth);
        // The child runs "bkptdb" once, after the refreshes.
        std::vector<std::string> smb;
        for (int i = 0; i < 1500 && smb.size() < 3; i++) {
            smb = SmbJournal();
            usleep(10000);
        }
        EXPECT_EQ(smb, (std::vector<std::string>{"S80samba.sh stop", "S80samba.sh start", "S80samba.sh bkptdb"}));
        // Killed only after "bkptdb" has been looked for, because the fetch needs to find the
        // process.
        kill(winbindd, SIGKILL);
    }
}

TEST(WinJoin, UnsafeTextsRefusedBeforeAnything)
{
    Member("user");
    const auto before = Files();
    // Each text would change meaning further on: "corp\nsecurity=share" would add a setting line
    // to smb.conf, and "-corp" would look like an option on a command line. In "dc1, -S" it is the
    // second entry of the list that starts with a dash.
    struct Case {
        const char *szWhat;
        std::function<void(Request *)> spoil;
    } const cases[] = {
        {"name line break", [](Request *p) { p->name = "corp\nsecurity=share"; }},
        {"name option", [](Request *p) { p->name = "-corp"; }},
        {"account line break", [](Request *p) { p->account = "joiner\nx"; }},
        {"account option", [](Request *p) { p->account = "--help"; }},
        {"realm", [](Request *p) { strcpy(p->info.szRealm, "CORP.TEST\n\tinclude=/tmp/x"); }},
        {"workgroup", [](Request *p) { strcpy(p->info.szWorkgroup, "-W"); }},
        {"server entry", [](Request *p) { strcpy(p->info.szPasswordServer, "dc1, -S"); }},
        {"server tab", [](Request *p) { strcpy(p->info.szPasswordServer, "dc1\tdc2"); }},
    };
    for (const Case &c : cases) {
        Request req(2, "corp");
        c.spoil(&req);
        // Assigning to name or account may have moved the buffer, so info is pointed at it again.
        // The realm, workgroup and server texts are arrays inside info and need no such step.
        req.info.szName = req.name.data();
        req.info.szAccount = req.account.data();
        EXPECT_EQ(ORVAWinJoin1(&req.info), -1) << c.szWhat;
        EXPECT_EQ(ReadFile(kState), "ORVAWinJoin1=Error System.\n") << c.szWhat;
        EXPECT_FALSE(FileExists(std::string(kSmbConf) + ".bak")) << c.szWhat;
        EXPECT_EQ(Files(), before) << c.szWhat;
    }
    // A workgroup that breaks the name rule is named as such.
    Request req(2, "corp");
    strcpy(req.info.szWorkgroup, "a/b");
    EXPECT_EQ(ORVAWinJoin1(&req.info), -1);
    EXPECT_EQ(ReadFile(kState), "ORVAWinJoin1=Invalid workgroup name.\n");
    EXPECT_TRUE(FakeProgramCalls("/usr/orva/bin/net").empty());
    EXPECT_TRUE(ServiceJournal().empty());
}

TEST(WinJoin, PasswordStaysOffRecords)
{
    nettest::PrivateNetwork();
    Member("user");
    // The old record spares this test a listener on port 445.
    Net("ads join", 31);
    const size_t mark = SyslogMark();
    // Mode 1 includes the "setauthuser" call, which handles the password as well; the second
    // request covers the failure path.
    Request req(1, "corp.test");
    strcpy(req.info.szWorkgroup, "corp");
    ASSERT_EQ(ORVAWinJoin1(&req.info), 0);
    Request bad(2, "corp.test");
    Net("none");
    EXPECT_EQ(ORVAWinJoin1(&bad.info), -1);
    for (const std::string &line : SyslogTextsSince(mark)) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }
    for (const char *szProg : {"/usr/orva/bin/net", "/usr/orva/sbin/kinit", "/usr/orva/bin/orvasyncdctime"}) {
        for (const FakeCall &call : FakeProgramCalls(szProg)) {
            for (const std::string &arg : call.argv) {
                // Searches within each argument, so a password joined to a user name is found too.
                EXPECT_EQ(arg.find(kPassword), std::string::npos) << szProg;
            }
        }
    }
    for (const std::string &path :
         {std::string(kState), Private("last_join_info"), std::string(kSmbConf), std::string("/etc/krb5.conf")}) {
        if (FileExists(path)) {
            EXPECT_EQ(ReadFile(path).find(kPassword), std::string::npos) << path;
        }
    }
}

TEST(WinJoin, DomainJoinedSet)
{
    Member("ads");
    sharetest::WriteDefaults();
    WriteFile("/etc/orvainfo.conf", "runsamba=\"yes\"\n", 0644);
    ASSERT_EQ(ORVAWinDomainJoinedSet(1), 0);
    // The file had no such key before: the first call adds it, and the second turns the same key
    // to "no".
    EXPECT_NE(ReadFile("/etc/orvainfo.conf").find("domainjoined=\"yes\"\n"), std::string::npos);
    EXPECT_NE(ReadFile(kSmbConf).find("\tadmin users=@WG\\Enterprise Admins,@WG\\Domain Admins\n"), std::string::npos)
        << ReadFile(kSmbConf);
    ASSERT_EQ(ORVAWinDomainJoinedSet(0), 0);
    EXPECT_NE(ReadFile("/etc/orvainfo.conf").find("domainjoined=\"no\"\n"), std::string::npos);
}
