// The built `novator` brings an older build's settings into the current form
// as the boot scripts run it: `novator -c <event> -p <version file>` at each
// boot event, or once for every event; a second boot changes nothing.
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../share/share_test_util.h"
#include "accounts_fixture.h"
#include "doc_tables.h"
#include "file_snapshot.h"
#include "migration_fixture.h"
#include "novator/steps.h"
#include "old_build_fixture.h"
#include "row_trail.h"
#include "orva/group.h"
#include "orva/user.h"
#include "sandbox/account_harness.h"
#include "sandbox/group_harness.h"
#include "sandbox/harness.h"
#include "sys_steps_fixture.h"
#include "web_iscsi_fixture.h"

using namespace orvatest;
using namespace novatortest;

namespace {

// Where the boot scripts keep the version of the system before the upgrade.
constexpr char kPrevVersion[] = "/.old_patch_info/VERSION";

const char *const kBootEvents[] = {"before_network_start", "before_space_assemble", "before_envmond_start",
                                   "before_service_start"};

// The boot events are numbered 1 to 4 in boot order; "all" is 5.
unsigned EventNumber(const std::string &name)
{
    for (unsigned i = 0; i < 4; ++i) {
        if (name == kBootEvents[i]) {
            return i + 1;
        }
    }
    return 5;
}

std::string Joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &x : v) {
        s += x + "\n";
    }
    return s;
}

int Novator(const std::string &event)
{
    const int ws = RunProgram({NOVATOR_BIN, "-c", event, "-p", kPrevVersion});
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

struct Mode {
    uint32_t build;
    bool fAll;  // "all" once, else the four boot events in boot order
};

std::vector<std::string> Events(const Mode &m)
{
    if (m.fAll) {
        return {"all"};
    }
    return std::vector<std::string>(std::begin(kBootEvents), std::end(kBootEvents));
}

// The written files, each read by its real tool once. The tools that are
// missing, by name and package.
std::vector<std::string> ExpectToolsAccept()
{
    std::vector<std::string> missing;
    std::string out;
    if (accountsfixture::CheckersInstalled()) {
        EXPECT_EQ(accountsfixture::PwckStatus(&out), 0) << "pwck -r -q: " << out;
        EXPECT_EQ(accountsfixture::GrpckStatus(&out), 0) << "grpck -r: " << out;
        for (const char *szDb : {"passwd", "group"}) {
            EXPECT_EQ(RunProgram({"/usr/bin/getent", "-s", "files", szDb}, &out), 0) << szDb;
        }
        EXPECT_NE(out.find("administrators:x:101:admin"), std::string::npos) << out;
    } else {
        missing.push_back("pwck, grpck (passwd), getent (libc-bin)");
    }
    if (sharetest::TestparmAvailable()) {
        sharetest::Testparm("/usr/orva/etc/smb.conf");
    } else {
        missing.push_back("testparm (samba-common-bin)");
    }
    if (access("/usr/bin/crontab", X_OK) == 0) {
        WriteFile("/tmp/check.cron", ReadFile("/etc/crontab"));
        EXPECT_EQ(RunProgram({"/usr/bin/crontab", "-n", "/tmp/check.cron"}, &out), 0) << "crontab -n: " << out;
    } else {
        missing.push_back("crontab (cron)");
    }
    if (access("/usr/sbin/tcpdmatch", X_OK) == 0) {
        // The blocked address left hosts.deny for the automatic block list.
        RunProgram({"/usr/sbin/tcpdmatch", "ftpd", "10.0.0.5"}, &out);
        EXPECT_NE(out.find("access:   granted"), std::string::npos) << "tcpdmatch: " << out;
        EXPECT_EQ(out.find("warning"), std::string::npos) << "tcpdmatch: " << out;
    } else {
        missing.push_back("tcpdmatch (tcpd)");
    }
    if (access("/usr/bin/openssl", X_OK) == 0) {
        EXPECT_EQ(RunProgram({"/usr/bin/openssl", "x509", "-noout", "-in", kWebNewCert}, &out), 0) << out;
    } else {
        missing.push_back("openssl (openssl)");
    }
    if (access("/usr/bin/php", X_OK) == 0) {
        for (const char *szIni : {"/usr/orva/etc/php/user-setting.ini", "/usr/orva/etc/php/extension.ini"}) {
            const std::string code = std::string("exit(is_array(parse_ini_file('") + szIni + "')) ? 0 : 1);";
            EXPECT_EQ(RunProgram({"/usr/bin/php", "-n", "-r", code}, &out), 0) << szIni << ": " << out;
        }
    } else {
        missing.push_back("php (php-cli)");
    }
    if (access("/usr/bin/db5.3_dump", X_OK) == 0) {
        std::vector<std::string> caches;
        for (int i = 0; i < 6; ++i) {
            caches.push_back(UserDBPath(ORVA_USERDB_BASE, i));
        }
        for (int i = 0; i < 3; ++i) {
            caches.push_back(GroupDBPath(ORVA_GROUPDB_BASE, i));
        }
        size_t nDumped = 0;
        for (const std::string &cache : caches) {
            if (FileExists(cache)) {
                EXPECT_EQ(RunProgram({"/usr/bin/db5.3_dump", "-p", cache}, &out), 0) << cache << ": " << out;
                ++nDumped;
            }
        }
        EXPECT_GT(nDumped, 0u) << "no account cache to read";
    } else {
        missing.push_back("db5.3_dump (db5.3-util)");
    }
    return missing;
}

// Rows that answer a second run with -1 for "already done", with their
// closing line then: the build-0 rows never, the others only where they ran.
const struct {
    const char *szStep;
    unsigned build;
    const char *szEnd;
} kAlreadyDone[] = {
    {"UpdateSmmspGroup", 555, "novator_lib:<digits> UpdateSmmspGroup, err=-1"},
    {"UpdateLocalbkp", 681, "novator_lib:<digits> UpdateLocalbkp, err=-1"},
    {"UpdateRemoveMailTestKey", 902,
     "novator_lib:<digits> Fail to remove key [eventtest] from /etc/orvainfo.conf, orvaerr=[0x<any>]"},
    {"UpdateMigrateISCSIConf", 1244, "novator_lib:<digits> UpdateMigrateISCSIConf, err=-1"},
};

// A step's closing line with a failure: "..., err=-1", "err: -1", "ret: -1".
bool FailureEnd(const std::string &text)
{
    for (const char *szTail : {"err=-1", "err: -1", "ret: -1", "err = -1", "] Failed !"}) {
        const std::string tail = szTail;
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return text.find("failed to update config for version") != std::string::npos;
}

// The rows of the first run, then the tools, the second run and the syslog.
void ConvertAndBootAgain(const Mode &m)
{
    const size_t mark0 = SyslogMark();
    LayOldBuildSettings(m.build);
    WriteVersionFile(kPrevVersion, m.build);

    size_t mark = SyslogMark();
    std::vector<std::string> expected;
    for (const std::string &event : Events(m)) {
        EXPECT_EQ(Novator(event), 0) << event << "\n" << Joined(SyslogTextsSince(mark));
        const std::vector<std::string> e = ExpectedTrail(m.build, EventNumber(event));
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(Joined(ObservedTrail(SyslogTextsSince(mark))), Joined(expected));
    const std::vector<std::string> missing = ExpectToolsAccept();
    // The old build's blocked address stays beside the one the FTP list gave.
    std::set<std::string> blocked;
    const std::string list = ReadFile("/etc/orvaIPs.deny");
    for (size_t off = 0; off + 44 <= list.size(); off += 44) {
        blocked.insert(list.c_str() + off + 4);
    }
    EXPECT_EQ(blocked, (std::set<std::string>{"10.0.0.1", "10.0.0.5"}));

    // The next boot runs the same commands over the result. The switch of
    // the telnet row stays where it is: the step leaves a switch it finds.
    // The second snapshot reads again only what changed since the first.
    SnapshotCache cache;
    const Snapshot before = TakeTreeSnapshot(OldBuildFolders(), &cache);
    for (const std::string &event : Events(m)) {
        mark = SyslogMark();
        const int status = Novator(event);
        const std::vector<std::string> texts = SyslogTextsSince(mark);
        bool fAnyDone = false;
        for (const auto &row : kAlreadyDone) {
            const bool fRan = m.build <= row.build && (m.fAll || event == "before_service_start");
            fAnyDone = fAnyDone || fRan;
            EXPECT_EQ(SyslogHas(mark, row.szEnd), fRan) << event << ": " << row.szStep;
        }
        EXPECT_EQ(status, fAnyDone ? 255 : 0) << event << "\n" << Joined(texts);
        for (const std::string &text : texts) {
            const std::string step = StepNamed(text);
            const bool fListed = std::any_of(std::begin(kAlreadyDone), std::end(kAlreadyDone),
                                             [&](const auto &row) { return step == row.szStep; });
            EXPECT_FALSE(FailureEnd(text) && !fListed) << event << ": a row failed on the second run: " << text;
        }
    }
    Snapshot after = TakeTreeSnapshot(OldBuildFolders(), &cache);
    if (m.fAll && m.build <= 2140) {
        // "all" walks the configuration rows before the migration rows: the
        // Samba administrators are set while the unit is still a domain
        // member, and the domain row leaves it afterwards. The next run sets
        // them for the workgroup, empty, and changes nothing more.
        const std::string smb = "/usr/orva/etc/smb.conf";
        std::string first = before.at(smb).content;
        const std::string domainAdmins = "\tadmin users=@WG\\Enterprise Admins,@WG\\Domain Admins\n";
        const size_t at = first.find(domainAdmins);
        ASSERT_NE(at, std::string::npos) << first;
        first.replace(at, domainAdmins.size(), "\tadmin users=\n");
        EXPECT_EQ(after.at(smb).content, first);
        after[smb].content = before.at(smb).content;
    }
    EXPECT_EQ(SnapshotDiff(before, after), "");

    // The fixture's secrets, and the SNMP community the run made.
    std::vector<std::string> secrets = OldBuildSecrets();
    const std::string info = ReadFile("/etc/orvainfo.conf");
    const std::string key = "novator_snmp_community=\"";
    const size_t at = info.find(key);
    EXPECT_NE(at, std::string::npos) << "no SNMP community made";
    if (at != std::string::npos) {
        const size_t begin = at + key.size();
        secrets.push_back(info.substr(begin, info.find('"', begin) - begin));
    }
    const std::string log = Joined(SyslogTextsSince(mark0));
    for (const std::string &secret : secrets) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "a secret of the fixture in the syslog: " << secret;
    }
    for (const std::string &tool : missing) {
        GTEST_SKIP() << tool << " is not installed: the files it reads are not checked";
    }
}

}  // namespace

TEST(ConfigE2e, Build547BootEvents) { ConvertAndBootAgain({547, false}); }
TEST(ConfigE2e, Build547All) { ConvertAndBootAgain({547, true}); }
TEST(ConfigE2e, Build1500BootEvents) { ConvertAndBootAgain({1500, false}); }
TEST(ConfigE2e, Build1500All) { ConvertAndBootAgain({1500, true}); }
TEST(ConfigE2e, Build2636BootEvents) { ConvertAndBootAgain({2636, false}); }
TEST(ConfigE2e, Build2636All) { ConvertAndBootAgain({2636, true}); }

// The power-schedule row, in the middle of the walk, cannot write its
// schedule: the run fails, and every row after it still runs and converts.
TEST(ConfigE2e, AFailedRowLeavesTheLaterRowsRunning)
{
    LayOldBuildSettings(547);
    WriteVersionFile(kPrevVersion, 547);
    const std::string oldInfo = ReadFile("/etc/orvainfo.conf");
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/etc/power_sched.conf.*", 1, EIO, 0);
    EXPECT_EQ(Novator("all"), 255);
    FaultClearAll();
    const std::vector<std::string> texts = SyslogTextsSince(mark);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateSchedPowerConfig, err=-1"));
    // The trail is the whole walk's: nothing after the failed row is missing.
    std::vector<std::string> expected = ExpectedTrail(547, 5);
    EXPECT_EQ(Joined(ObservedTrail(texts)), Joined(expected));

    // The failed row kept the old schedule's keys.
    EXPECT_FALSE(FileExists("/etc/power_sched.conf"));
    EXPECT_NE(ReadFile("/etc/orvainfo.conf").find("auto_poweron_enable1=\"yes\""), std::string::npos);
    // Rows after it converted their files: the web definition (2123), the
    // automatic update (2156), the Samba password file (2198), the wireless
    // files (a migration row), the heartbeat (2636).
    EXPECT_EQ(ReadFile(kWebDefinition), kWebConvertedDefinition);
    EXPECT_TRUE(syssteps::IsAutoUpdateLine(syssteps::AutoUpdateLine(ReadFile("/etc/crontab"))));
    EXPECT_EQ(ReadFile(accountsfixture::kSmbPasswd), accountsfixture::ConvertedSmbPasswd());
    for (const std::string &path : kWifiFiles) {
        EXPECT_FALSE(FileExists(path)) << path;
    }
    EXPECT_NE(ReadFile("/etc/ddns.conf").find("enable_heartbeat=yes"), std::string::npos);
}
