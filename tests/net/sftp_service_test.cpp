// The SFTP service (start, stop, restart, reload) and its settings.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/ftputil.h"
#include "sandbox/harness.h"
#include "sandbox/service_harness.h"

using namespace orvatest;

namespace {

const char kScript[] = "/usr/orva/etc/rc.d/S99sftpd.sh";
const char kSshdTool[] = "/usr/orva/bin/orvasshdutils";

FakeProgram Exits(int code, const std::string &out = "")
{
    FakeProgram cfg;
    cfg.exitCode = code;
    cfg.out = out;
    return cfg;
}

// Keeps the arguments of each call as separate strings, without the program name. Skipping the
// first element relies on each recorded call having at least that name.
std::vector<std::vector<std::string>> Args(const std::string &path)
{
    std::vector<std::vector<std::string>> v;
    for (const FakeCall &call : FakeProgramCalls(path)) {
        v.emplace_back(call.argv.begin() + 1, call.argv.end());
    }
    return v;
}

// Replaces the whole file, so a key left out of the text is absent, not carried over from an
// earlier case.
void SetInfo(const std::string &text)
{
    WriteFile("/etc/orvainfo.conf", text, 0644);
}

// True when the process ended by SIGHUP (waits up to 2 seconds).
bool EndedByHup(pid_t pid)
{
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The child has no handler, so SIGHUP ends it by default action. A normal exit or
            // another signal does not count.
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP;
        }
        usleep(10000);
    }
    return false;
}

// True when the process still runs; it is ended either way.
bool AliveThenStop(pid_t pid)
{
    // With WNOHANG a result of 0 means the child has not ended yet. This has to be asked before
    // the SIGKILL below, which would make the answer meaningless.
    const bool fAlive = waitpid(pid, nullptr, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return fAlive;
}

std::string PsLine(pid_t pid, const std::string &command)
{
    return "  " + std::to_string(pid) + " root      1200 S    " + command + "\n";
}

}  // namespace

TEST(SftpService, ReloadOnPort22GoesThroughTheSshTool)
{
    // A port that is missing, zero or 22 leads to the ssh tool, and so does a record without the
    // runsftp switch.
    const char *const rgszInfo[] = {"runsftp=\"yes\"\n", "runsftp=\"yes\"\nsftpPort=\"\"\n",
                                    "runsftp=\"yes\"\nsftpPort=\"0\"\n", "sftpPort=\"22\"\n"};
    for (const char *szInfo : rgszInfo) {
        SCOPED_TRACE(szInfo);
        SetInfo(szInfo);
        InstallFakeProgram(kSshdTool, Exits(3));
        const pid_t session = StartNamedChild("sleep", "sftpd: u@notty internal-sftp");
        EXPECT_EQ(ORVASFTPService(ORVA_SFTP_RELOAD), 0);  // its status is not examined
        EXPECT_EQ(Args(kSshdTool), (std::vector<std::vector<std::string>>{{"--hup", "sftpd"}}));
        // The same session title is signalled when SFTP has its own port; here the service must
        // leave it to the tool.
        EXPECT_TRUE(AliveThenStop(session));
    }
}

TEST(SftpService, ReloadOnItsOwnPortHupsOnlySftpSessions)
{
    SetInfo("runsftp=\"yes\"\nsftpPort=\"2222\"\n");
    InstallFakeProgram(kSshdTool);
    // Only this title both starts with "sftpd:" and names internal-sftp. Each of the other three
    // misses one condition: the wrong daemon, no internal-sftp, or the right words but not at the
    // start.
    const pid_t session = StartNamedChild("sleep", "sftpd: u@notty internal-sftp");
    const pid_t ssh = StartNamedChild("sleep", "sshd: u@pts/0");
    const pid_t other = StartNamedChild("sleep", "sftpd: other");
    const pid_t inside = StartNamedChild("sleep", "sleep sftpd: internal-sftp");

    EXPECT_EQ(ORVASFTPService(ORVA_SFTP_RELOAD), 0);

    EXPECT_TRUE(EndedByHup(session));
    EXPECT_TRUE(AliveThenStop(ssh));
    EXPECT_TRUE(AliveThenStop(other));
    EXPECT_TRUE(AliveThenStop(inside));
    EXPECT_TRUE(FakeProgramCalls(kSshdTool).empty());
}

TEST(SftpService, ReloadWithUnreadableSettingsTouchesNothing)
{
    SetInfo("runsftp=\"yes\"\nsftpPort=\"2222\"\n");
    InstallFakeProgram(kSshdTool);
    const pid_t session = StartNamedChild("sleep", "sftpd: u@notty internal-sftp");
    const size_t mark = SyslogMark();
    // Makes the settings unreadable although they name port 2222. Without a known port neither
    // route may be taken, so the tool is not run and the session lives on.
    FaultAdd(FK_OP_OPEN, "/etc/orvainfo.conf", 1, EACCES, 0);
    EXPECT_EQ(ORVASFTPService(ORVA_SFTP_RELOAD), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "sftp_config_get:<digits> Failed to get ftp config. [0x0900 <any>:<digits>]"));
    EXPECT_TRUE(FakeProgramCalls(kSshdTool).empty());
    EXPECT_TRUE(AliveThenStop(session));
}

TEST(SftpService, ReloadFailsWhenTheSshToolCannotRun)
{
    SetInfo("sftpPort=\"22\"\n");
    // A file without execute permission cannot be started at all. That fails the reload, whereas a
    // tool that runs and exits 3 does not.
    WriteFile(kSshdTool, "not a program\n", 0644);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVASFTPService(ORVA_SFTP_RELOAD), -1);
    EXPECT_TRUE(SyslogHas(mark, "sftp_service:<digits> Failed hup SFTP. [0x2A00 <any>:<digits>]"));
}

TEST(SftpService, ActionsRunTheScriptWithTheirWord)
{
    SetInfo("runsftp=\"yes\"\n");
    FakeProgram cfg = Exits(0);
    // The index is the number of the call, counted from one, and the second call below is the
    // stop.
    cfg.exitN[2] = 1;  // the stop fails: logged, not a failure of the call
    InstallFakeProgram(kScript, cfg);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVASFTPService(ORVA_SFTP_START), 0);
    EXPECT_EQ(ORVASFTPService(ORVA_SFTP_STOP), 0);
    EXPECT_EQ(ORVASFTPService(ORVA_SFTP_RESTART), 0);
    // The script is installed once, so its record holds the three words in the order of the calls.
    EXPECT_EQ(Args(kScript), (std::vector<std::vector<std::string>>{{"start"}, {"stop"}, {"restart"}}));
    EXPECT_TRUE(SyslogHas(mark, "ftputil_run_program:<digits> /usr/orva/etc/rc.d/S99sftpd.sh stop exited with status 1"));
}

TEST(SftpService, UnknownActionsAndAScriptThatCannotRunFail)
{
    InstallFakeProgram(kScript);
    for (int action : {4, -1}) {
        const size_t mark = SyslogMark();
        EXPECT_EQ(ORVASFTPService(action), -1);
        EXPECT_TRUE(SyslogHas(mark, "sftp_service:<digits> Unknown action: " + std::to_string(action)));
    }
    // Unknown actions are turned away before the script is reached.
    EXPECT_TRUE(FakeProgramCalls(kScript).empty());

    WriteFile(kScript, "#!/bin/sh\nexit 0\n", 0644);  // not executable
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVASFTPService(ORVA_SFTP_RESTART), -1);
    EXPECT_TRUE(SyslogHas(mark, "sftp_service:<digits> Failed restart SFTP. [0x2A00 <any>:<digits>]"));
}

TEST(SftpConfig, SettingsComeFromTheFtpRecord)
{
    // The switches are given in mixed case on purpose: "YES", "yes" and "Yes" all read as 1.
    SetInfo("runsftp=\"YES\"\nsftpPort=\"2222\"\nftpUserChroot=\"yes\"\nftpanonymouslogin=\"yes\"\n"
            "ftpanonymouschroot=\"no\"\nftpxferlog=\"Yes\"\nftpanonymousroot=\"/volume1/pub\"\n");
    ORVASFTPCONF conf = {};
    ASSERT_EQ(ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS, &conf), 0);
    EXPECT_EQ(conf.fEnabled, 1);
    EXPECT_EQ(conf.fUserChroot, 1);
    EXPECT_EQ(conf.fAnonymousLogin, 1);
    EXPECT_EQ(conf.fAnonymousChroot, 0);
    EXPECT_EQ(conf.fXferLog, 1);
    EXPECT_EQ(conf.port, 2222);
    ASSERT_NE(conf.szAnonymousRoot, nullptr);
    EXPECT_STREQ(conf.szAnonymousRoot, "/volume1/pub");
    // The user list was not asked for, so it stays null.
    EXPECT_EQ(conf.pslChrootUsers, nullptr);
    ORVASFTPConfigFree(&conf);
    // Freeing also clears the pointer, which is what lets the same record be filled again and
    // freed twice below.
    EXPECT_EQ(conf.szAnonymousRoot, nullptr);

    SetInfo("runsftp=\"no\"\nftpanonymousroot=\"\"\n");
    ASSERT_EQ(ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS, &conf), 0);
    EXPECT_EQ(conf.fEnabled, 0);
    // Without an sftpPort key the port falls back to 22.
    EXPECT_EQ(conf.port, 22);
    EXPECT_EQ(conf.szAnonymousRoot, nullptr);
    ORVASFTPConfigFree(&conf);
    ORVASFTPConfigFree(&conf);  // harmless
    ORVASFTPConfigFree(nullptr);
}

TEST(SftpConfig, ChrootUsersAndFailures)
{
    SetInfo("sftpPort=\"2222\"\n");
    // The line starting with a hash is dropped and the names come back sorted, so three lines give
    // alice and then bob.
    WriteFile("/usr/orva/etc/ftpchroot.conf", "bob\n#x\nalice\n");
    ORVASFTPCONF conf = {};
    ASSERT_EQ(ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS | ORVA_SFTP_CONF_CHROOT, &conf), 0);
    ASSERT_NE(conf.pslChrootUsers, nullptr);
    ASSERT_EQ(conf.pslChrootUsers->nItem, 2);
    EXPECT_STREQ(conf.pslChrootUsers->item[0], "alice");
    EXPECT_STREQ(conf.pslChrootUsers->item[1], "bob");
    // A list already there is replaced (the old one freed: the leak check).
    WriteFile("/usr/orva/etc/ftpchroot.conf", "carol\n");
    // Asks for the list alone, so the port read by the first call must survive.
    ASSERT_EQ(ORVASFTPConfigGet(ORVA_SFTP_CONF_CHROOT, &conf), 0);
    ASSERT_EQ(conf.pslChrootUsers->nItem, 1);
    EXPECT_EQ(conf.port, 2222);  // the settings were kept
    // A list that cannot be read leaves none, and the call still succeeds.
    const size_t mark = SyslogMark();
    // Unlike unreadable settings, an unreadable user list does not fail the call; it is logged and
    // the pointer is left null instead of keeping carol.
    FaultAdd(FK_OP_OPEN, "/usr/orva/etc/ftpchroot.conf", 1, EACCES, 0);
    EXPECT_EQ(ORVASFTPConfigGet(ORVA_SFTP_CONF_CHROOT, &conf), 0);
    FaultClearAll();
    EXPECT_EQ(conf.pslChrootUsers, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "sftp_config_get:<digits> Failed to get chroot user list. [0x0900 <any>:<digits>]"));
    ORVASFTPConfigFree(&conf);

    // A too long port text fails the settings and releases the record.
    SetInfo("sftpPort=\"222222222222222222\"\nftpanonymousroot=\"/volume1/pub\"\n");
    ORVASFTPCONF bad = {};
    const size_t mark2 = SyslogMark();
    EXPECT_EQ(ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS, &bad), -1);
    EXPECT_TRUE(SyslogHas(mark2, "sftp_config_get:<digits> Failed to get sftpPort of orvainfo.conf. [0x0100 <any>:<digits>]"));
    // The file does name an anonymous root, but after the failure the record holds neither that
    // text nor a port.
    EXPECT_EQ(bad.szAnonymousRoot, nullptr);
    EXPECT_EQ(bad.port, 0);

    const size_t mark3 = SyslogMark();
    EXPECT_EQ(ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark3, "sftp_config_get:<digits> bad parameters"));
}

TEST(SftpConfig, RunningNeedsTheSwitchAndTheDaemonOfItsPort)
{
    struct Case {
        const char *szInfo;
        const char *szPs;
        int expected;
    };
    // The daemon looked for depends on the port: sshd on the default one, sftpd on a port of its
    // own. The wrong daemon for the port, or a switch set to no, gives 0.
    const Case rgCases[] = {
        {"runsftp=\"yes\"\n", "/usr/sbin/sshd -D", 1},
        {"runsftp=\"yes\"\n", "/usr/sbin/sftpd -p 2222", 0},
        {"runsftp=\"yes\"\nsftpPort=\"2222\"\n", "/usr/sbin/sftpd -p 2222", 1},
        {"runsftp=\"yes\"\nsftpPort=\"2222\"\n", "/usr/sbin/sshd -D", 0},
        {"runsftp=\"no\"\n", "/usr/sbin/sshd -D", 0},
    };
    for (const Case &c : rgCases) {
        SCOPED_TRACE(std::string(c.szInfo) + c.szPs);
        SetInfo(c.szInfo);
        InstallFakeProgram("/bin/ps", Exits(0, PsLine(300, c.szPs)));
        EXPECT_EQ(ORVASFTPIsRunning(), c.expected);
    }
    const size_t mark = SyslogMark();
    // Unreadable settings also answer 0, so the log line is what tells this from a service that is
    // not running.
    FaultAdd(FK_OP_OPEN, "/etc/orvainfo.conf", 1, EACCES, 0);
    EXPECT_EQ(ORVASFTPIsRunning(), 0);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "ORVASFTPIsRunning (<digits>) Failed to get SFTP original config."));
}
