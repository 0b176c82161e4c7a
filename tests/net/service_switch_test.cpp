// FTP, DDNS and PPPoE switches and the PPP password file.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/service.h"
#include "sandbox/harness.h"
#include "sandbox/service_harness.h"

using namespace orvatest;

namespace {

const char kScriptFtp[] = "/usr/orva/etc/rc.d/S99ftpd.sh";
const char kScriptDdns[] = "/usr/orva/etc/rc.d/S09DDNS.sh";

FakeProgram Exits(int code, const std::string &out = "")
{
    FakeProgram cfg;
    cfg.exitCode = code;
    cfg.out = out;
    return cfg;
}

// Gives one string per recorded call, oldest first. Counting starts at 1 to drop the program name,
// and the remaining arguments are joined by spaces, so a run of the FTP script with the argument
// start is returned as "start".
std::vector<std::string> Args(const std::string &path)
{
    std::vector<std::string> v;
    for (const FakeCall &call : FakeProgramCalls(path)) {
        std::string s;
        for (size_t i = 1; i < call.argv.size(); ++i) {
            s += (i > 1 ? " " : "") + call.argv[i];
        }
        v.push_back(s);
    }
    return v;
}

std::string PsLine(pid_t pid, const std::string &command)
{
    return "  " + std::to_string(pid) + " root      1200 S    " + command + "\n";
}

// SIGKILL cannot be caught, so the blocking wait ends, and it also reaps the child so that no
// zombie keeps the pid.
void Stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A process that exits 42 on SIGHUP; ready when this returns.
pid_t StartHupSleeper()
{
    // The pipe carries one byte from child to parent to say that the handler is in place.
    int rgfd[2];
    EXPECT_EQ(pipe(rgfd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Must come before the write. If the parent could signal first, the default action of
        // SIGHUP would kill the child and GotHup would not see exit status 42. The handler uses
        // _exit because that may be called from a signal handler.
        signal(SIGHUP, [](int) { _exit(42); });
        (void)!write(rgfd[1], "r", 1);
        // Keeps the child here, so it cannot return into the test code it shares with its parent.
        for (;;) {
            pause();
        }
    }
    char ch;
    // Blocks until the child has written its byte, which is what makes the sleeper ready on
    // return.
    EXPECT_EQ(read(rgfd[0], &ch, 1), 1);
    close(rgfd[0]);
    close(rgfd[1]);
    return pid;
}

// True when the sleeper got its SIGHUP (waits up to 2 seconds).
bool GotHup(pid_t pid)
{
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Status 42 comes from the handler alone; a child killed by some other signal fails
            // WIFEXITED. The child has been reaped at this point, so it is not passed to Stop.
            return WIFEXITED(status) && WEXITSTATUS(status) == 42;
        }
        usleep(10000);
    }
    // No exit within 200 polls of 10 ms: the child is ended here so it does not outlive the test.
    Stop(pid);
    return false;
}

// Returns the pid of a child that has already exited. The wait is essential: an unreaped zombie
// still accepts signals, whereas signalling a reaped pid fails as long as the number is not
// reused.
pid_t DeadPid()
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

std::string Info()
{
    return ReadFile("/etc/orvainfo.conf");
}

void SetInfo(const std::string &text)
{
    WriteFile("/etc/orvainfo.conf", text, 0644);
}

// Names in the folder beginning with the prefix.
std::vector<std::string> EntriesWith(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> v;
    DIR *pDir = opendir(dir.c_str());
    if (pDir == nullptr) {
        // A folder that cannot be opened gives the same empty list as one without matches.
        return v;
    }
    while (dirent *pEnt = readdir(pDir)) {
        // Compares just the length of the prefix, so both the exact name and longer names that
        // begin with it are returned.
        if (strncmp(pEnt->d_name, prefix.c_str(), prefix.size()) == 0) {
            v.push_back(pEnt->d_name);
        }
    }
    closedir(pDir);
    return v;
}

}  // namespace

// The value is matched as a whole word and without regard to case: "YES" counts, "yesno" does not.
// A missing key or a missing file reads as off.
TEST(ServiceFTP, IsEnabled)
{
    const struct {
        const char *szConf;
        int fEnabled;
    } cases[] = {
        {"runftpd=\"YES\"\n", 1},
        {"runftpd=\"yes\"\n", 1},
        {"runftpd=\"no\"\n", 0},
        {"runftpd=\"yesno\"\n", 0},
        {"other=\"yes\"\n", 0},
    };
    for (const auto &c : cases) {
        SetInfo(c.szConf);
        EXPECT_EQ(ORVAServiceFTPIsEnabled(), c.fEnabled) << c.szConf;
    }
    unlink("/etc/orvainfo.conf");
    EXPECT_EQ(ORVAServiceFTPIsEnabled(), 0);
}

TEST(ServiceFTP, Enable)
{
    SetInfo("runftpd=\"no\"\n");
    InstallFakeProgram(kScriptFtp, Exits(0));
    EXPECT_EQ(ORVAServiceFTPEnable(1), 0);
    EXPECT_EQ(Info(), "runftpd=\"yes\"\n");
    EXPECT_EQ(Args(kScriptFtp), std::vector<std::string>{"start"});
    EXPECT_EQ(ORVAServiceFTPEnable(0), 0);
    EXPECT_EQ(Info(), "runftpd=\"no\"\n");
    // Both words are present because the script was installed once for the two calls.
    EXPECT_EQ(Args(kScriptFtp), (std::vector<std::string>{"start", "stop"}));

    // Clearing the error first proves that 0x0D00 comes from the refused argument. The checks
    // after it show that the refusal happens before the script runs or the setting changes.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceFTPEnable(2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(Args(kScriptFtp).size(), 2u);
    EXPECT_EQ(Info(), "runftpd=\"no\"\n");

    // A script that runs but exits 1 is merely logged: the call still returns 0 and the switch is
    // still written. This differs from the removed script below, which cannot be started and gives
    // -1.
    InstallFakeProgram(kScriptFtp, Exits(1));
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServiceFTPEnable(1), 0);
    EXPECT_TRUE(SyslogHas(mark, "service_run_tool:<digits> /usr/orva/etc/rc.d/S99ftpd.sh start exited with status 1"));
    EXPECT_EQ(Info(), "runftpd=\"yes\"\n");

    unlink(kScriptFtp);
    EXPECT_EQ(ORVAServiceFTPEnable(0), -1);
}

TEST(ServiceFTP, IsRunningCountsOnlyFtpd)
{
    SetInfo("runftpd=\"yes\"\n");
    // The name sftpd contains ftpd, so a plain substring search of the listing would wrongly count
    // it as the FTP daemon.
    const pid_t sftpd = StartNamedProcess("sftpd");
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(sftpd, "sftpd 60")));
    EXPECT_EQ(ORVAServiceFTPIsRunning(), 0);

    const pid_t ftpd = StartNamedProcess("ftpd");
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(sftpd, "sftpd 60") + PsLine(ftpd, "ftpd 60")));
    EXPECT_EQ(ORVAServiceFTPIsRunning(), 1);

    SetInfo("runftpd=\"no\"\n");
    // The listing does show ftpd, yet the answer is 0 because the switch is off. The fresh install
    // empties the call record, so the check below proves that ps was not consulted at all.
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(ftpd, "ftpd 60")));
    EXPECT_EQ(ORVAServiceFTPIsRunning(), 0);
    EXPECT_TRUE(FakeProgramCalls("/bin/ps").empty());

    kill(ftpd, SIGKILL);
    kill(sftpd, SIGKILL);
}

TEST(ServiceDDNS, StopAndOtherActions)
{
    InstallFakeProgram(kScriptDdns, Exits(0));
    // With no ddnsd in the listing, stop and reload have nothing to act on: they answer 0 and
    // leave the script alone.
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(300, "/usr/sbin/smbd -D")));
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_STOP), 0);
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_RELOAD), 0);
    EXPECT_TRUE(Args(kScriptDdns).empty());

    InstallFakeProgram("/bin/ps", Exits(0, PsLine(301, "/usr/orva/sbin/ddnsd -c /etc/ddns.conf")));
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_STOP), 1);
    EXPECT_EQ(Args(kScriptDdns), std::vector<std::string>{"stop"});

    // Remembers the number of ps runs so far. Action 7 must answer 1 without adding to it and
    // without running the script, which has still been called just once.
    const size_t cPs = FakeProgramCalls("/bin/ps").size();
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(7), 1);
    EXPECT_EQ(Args(kScriptDdns).size(), 1u);
    EXPECT_EQ(FakeProgramCalls("/bin/ps").size(), cPs);
}

TEST(ServiceDDNS, StartFailure)
{
    InstallFakeProgram(kScriptDdns, Exits(0));
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_RESTART), 1);
    EXPECT_EQ(Args(kScriptDdns), std::vector<std::string>{"restart"});
    // Unlike the FTP switch, a failing script makes the DDNS start fail. The log line gives the
    // action number and the exit status, here 2 and 1.
    InstallFakeProgram(kScriptDdns, Exits(1));
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_START), -1);
    EXPECT_TRUE(SyslogHas(mark,
                          "service_ddns_daemon_action(<digits>) : Failed to do action 2 on DDNS daemon, return value=1"));
}

TEST(ServiceDDNS, ReloadSignalsBothDaemons)
{
    // Reload looks for ddnsd in the listing first; without this line it would answer 0 and signal
    // nobody.
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(301, "/usr/orva/sbin/ddnsd")));
    const pid_t heartbeat = StartHupSleeper();
    pid_t ddnsd = StartHupSleeper();
    // The pid files are how reload finds whom to signal, so they must name the two sleepers before
    // the call.
    WriteFile("/var/run/heartbeatd.pid", std::to_string(heartbeat) + "\n", 0644);
    WriteFile("/var/run/ddnsd.pid", std::to_string(ddnsd) + "\n", 0644);
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_RELOAD), 1);
    EXPECT_TRUE(GotHup(heartbeat));
    EXPECT_TRUE(GotHup(ddnsd));

    // A dead heartbeat daemon does not stop the reload.
    ddnsd = StartHupSleeper();
    // Signalling this reaped pid fails, which is logged with ret=-1, while ddnsd still gets its
    // SIGHUP and the call answers 1.
    WriteFile("/var/run/heartbeatd.pid", std::to_string(DeadPid()) + "\n", 0644);
    WriteFile("/var/run/ddnsd.pid", std::to_string(ddnsd) + "\n", 0644);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_RELOAD), 1);
    EXPECT_TRUE(GotHup(ddnsd));
    EXPECT_TRUE(SyslogHas(mark, "service_ddns_daemon_action:<digits> failed to [<any>heartbeatd<any>], ret=-1"));

    // The heartbeat pid is still dead, but the case above showed that this alone is tolerated. The
    // -1 therefore comes from the missing ddnsd pid file.
    unlink("/var/run/ddnsd.pid");
    mark = SyslogMark();
    EXPECT_EQ(ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_RELOAD), -1);
    EXPECT_TRUE(SyslogHas(mark,
                          "service_ddns_daemon_action(<digits>) : Failed to do action 4 on DDNS daemon, return value=-1"));
}

TEST(ServicePPPoE, StatusWithoutConnection)
{
    SetInfo("pppoe_enable=\"yes\"\n");
    InstallFakeProgram("/usr/sbin/adsl-stop", Exits(0));
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(400, "/usr/sbin/smbd")));
    // The two calls differ when the switch is on and nothing is connected: the status call with 0
    // leaves the setting as it is, while the check below turns it to "no".
    EXPECT_EQ(ORVAServicePPPoEStatusGet(0), 0);
    EXPECT_EQ(Info(), "pppoe_enable=\"yes\"\n");
    EXPECT_EQ(ORVAServicePPPoECheck(), 0);
    EXPECT_EQ(Info(), "pppoe_enable=\"no\"\n");

    SetInfo("pppoe_enable=\"YES\"\n");
    // An adsl-connect process counts as a connection even when it is listed behind its shell. The
    // check then answers 1 and keeps the setting exactly as written, capitals included.
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(401, "/bin/sh /usr/sbin/adsl-connect")));
    EXPECT_EQ(ORVAServicePPPoECheck(), 1);
    EXPECT_EQ(Info(), "pppoe_enable=\"YES\"\n");
    EXPECT_TRUE(Args("/usr/sbin/adsl-stop").empty());

    SetInfo("other=\"1\"\n");
    EXPECT_EQ(ORVAServicePPPoEStatusGet(1), 0);
}

// A connection that runs while the switch is off is taken down by the status call itself. The
// answer is 0 even though adsl-stop exits 1.
TEST(ServicePPPoE, DisabledConnectionIsStopped)
{
    SetInfo("pppoe_enable=\"no\"\n");
    InstallFakeProgram("/usr/sbin/adsl-stop", Exits(1));
    InstallFakeProgram("/bin/ps", Exits(0, PsLine(401, "/bin/sh /usr/sbin/adsl-connect")));
    EXPECT_EQ(ORVAServicePPPoEStatusGet(0), 0);
    EXPECT_EQ(FakeProgramCalls("/usr/sbin/adsl-stop").size(), 1u);
    EXPECT_EQ(Info(), "pppoe_enable=\"no\"\n");
}

TEST(ServicePPPoE, Enable)
{
    // The exit code of adsl-start decides both results. 0 turns the switch on, 19 is handed back
    // unchanged, and 3 becomes -1; in the last two cases the switch stays "no".
    const struct {
        int exitCode;
        int answer;
        const char *szSwitch;
    } cases[] = {
        {0, 0, "yes"},
        {19, 19, "no"},
        {3, -1, "no"},
    };
    for (const auto &c : cases) {
        SetInfo("pppoe_enable=\"no\"\n");
        InstallFakeProgram("/usr/sbin/adsl-start", Exits(c.exitCode));
        EXPECT_EQ(ORVAServicePPPoEEnable(1), c.answer) << c.exitCode;
        EXPECT_EQ(Info(), std::string("pppoe_enable=\"") + c.szSwitch + "\"\n") << c.exitCode;
        // One call per round, since each install starts the record again.
        EXPECT_EQ(FakeProgramCalls("/usr/sbin/adsl-start").size(), 1u);
    }

    SetInfo("pppoe_enable=\"yes\"\n");
    // Switching off does not depend on adsl-stop succeeding: exit status 5 still gives 0 and
    // writes "no".
    InstallFakeProgram("/usr/sbin/adsl-stop", Exits(5));
    EXPECT_EQ(ORVAServicePPPoEEnable(0), 0);
    EXPECT_EQ(Info(), "pppoe_enable=\"no\"\n");
    EXPECT_EQ(FakeProgramCalls("/usr/sbin/adsl-stop").size(), 1u);

    OLIBCErrSet(0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServicePPPoEEnable(2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The number in brackets is the value of the failed condition, not the argument: for op 2 both
    // comparisons are false, so it prints 0.
    EXPECT_TRUE(SyslogHas(mark, "service_pppoe_enable:<digits> Invaild Argument ((op == 1 || op == 0))=[0]"));
}

namespace {

// Holds a space, a hash, a double quote and a backslash, the characters that would change how a
// secrets line is read if written bare.
const char kPassword[] = "p w#\"\\x";

// Zeroes the whole record first. Text longer than its field is cut by snprintf and stays
// terminated.
ORVAPPPOECONF Conf(const char *szIf, const char *szUser, const char *szPassword)
{
    ORVAPPPOECONF conf{};
    snprintf(conf.szIfName, sizeof(conf.szIfName), "%s", szIf);
    snprintf(conf.szUserName, sizeof(conf.szUserName), "%s", szUser);
    snprintf(conf.szPassword, sizeof(conf.szPassword), "%s", szPassword);
    return conf;
}

}  // namespace

TEST(ServicePPPoESecrets, RoundTrip)
{
    // The old file is readable by others and holds another account, so the test can show that the
    // content is replaced as a whole and the mode tightened to 0600.
    WriteFile("/etc/ppp/pap-secrets", "# old\nold\t*\tsecret\n", 0644);
    const size_t mark = SyslogMark();
    const ORVAPPPOECONF conf = Conf("eth0", "a#b", kPassword);
    ASSERT_EQ(ORVAServicePPPoESet(&conf), 0);
    EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth0\nUSER=a\\#b\n");
    // The hash in the user name gets a backslash. The password goes in double quotes, where the
    // quote and the backslash are escaped but the hash is left bare.
    EXPECT_EQ(ReadFile("/etc/ppp/pap-secrets"), "a\\#b\t*\t\"p w#\\\"\\\\x\"\n");
    EXPECT_EQ(FileMode("/etc/ppp/pap-secrets"), 0600u);
    ORVAPPPOECONF back;
    // Fills the record with a nonzero byte, so a field that the call failed to set would not pass
    // for a proper string.
    memset(&back, 0x5A, sizeof(back));
    ASSERT_EQ(ORVAServicePPPoEGet(&back), 0);
    EXPECT_STREQ(back.szIfName, "eth0");
    EXPECT_STREQ(back.szUserName, "a#b");
    EXPECT_STREQ(back.szPassword, kPassword);
    // The first four characters are enough to search for: they come before anything that needs
    // escaping, so the plain and the escaped form would both be found.
    for (const std::string &text : SyslogTextsSince(mark)) {
        EXPECT_EQ(text.find("p w#"), std::string::npos) << text;
    }
}

TEST(ServicePPPoESecrets, OlderUnquotedFile)
{
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth1\nUSER=bob\n", 0644);
    // After the 511 filler bytes, a reader taking 511 characters at a time would start its next
    // piece at "bob". The explicit length 15 keeps the NUL and what follows it in the string. Of
    // the two proper lines for bob the first wins, and the blanks around its name and password are
    // dropped.
    WriteFile("/etc/ppp/pap-secrets",
              // A line too long to be read is skipped whole, never read from
              // its middle; a NUL byte does not swallow the next line.
              "# bob\t*\tcomment\n" + std::string(511, 'x') + "bob\t*\tlong\n" +
                  std::string("alice\t*\tot\0her\n", 15) + "bob \t*\t s3cr3t \nbob\t*\tlater\n",
              0600);
    ORVAPPPOECONF conf;
    ASSERT_EQ(ORVAServicePPPoEGet(&conf), 0);
    EXPECT_STREQ(conf.szIfName, "eth1");
    EXPECT_STREQ(conf.szUserName, "bob");
    EXPECT_STREQ(conf.szPassword, "s3cr3t");

    // No user: no password; no interface: a failure.
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth1\n", 0644);
    ASSERT_EQ(ORVAServicePPPoEGet(&conf), 0);
    EXPECT_STREQ(conf.szPassword, "");
    WriteFile("/etc/ppp/pppoe.conf", "USER=bob\n", 0644);
    EXPECT_EQ(ORVAServicePPPoEGet(&conf), -1);
    EXPECT_EQ(ORVAServicePPPoEGet(nullptr), -1);
}

TEST(ServicePPPoESecrets, ControlCharactersAreRefused)
{
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth1\nUSER=bob\n", 0644);
    WriteFile("/etc/ppp/pap-secrets", "bob\t*\tsecret\n", 0600);
    // The newline would add a second account line to the secrets file, and the tab would split the
    // user name into two fields. Both are refused before either file is touched.
    for (const ORVAPPPOECONF &conf : {Conf("eth0", "bob", "new\nevil\t*\tx"), Conf("eth0", "bo\tb", "x")}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAServicePPPoESet(&conf), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth1\nUSER=bob\n");
        EXPECT_EQ(ReadFile("/etc/ppp/pap-secrets"), "bob\t*\tsecret\n");
    }
}

TEST(ServicePPPoESecrets, FaultsKeepTheOldFile)
{
    const ORVAPPPOECONF conf = Conf("eth0", "bob", kPassword);
    // Fails one step of the replacement at a time: flushing, syncing, then renaming. The pattern
    // matches a working file whose name starts with that of the secrets file.
    for (const FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        WriteFile("/etc/ppp/pap-secrets", "bob\t*\tsecret\n", 0600);
        const size_t mark = SyslogMark();
        FaultAdd(op, "/etc/ppp/pap-secrets.*", 1, 28 /* ENOSPC */);
        EXPECT_EQ(ORVAServicePPPoESet(&conf), -1) << op;
        // Faults are lifted before the files are read back, so they cannot disturb the checks.
        FaultClearAll();
        EXPECT_EQ(ReadFile("/etc/ppp/pap-secrets"), "bob\t*\tsecret\n") << op;
        // The listing must hold the real name alone, which shows that the working file was removed
        // after the failure.
        EXPECT_EQ(EntriesWith("/etc/ppp", "pap-secrets"), std::vector<std::string>{"pap-secrets"}) << op;
        for (const std::string &text : SyslogTextsSince(mark)) {
            EXPECT_EQ(text.find("p w#"), std::string::npos) << text;
        }
    }
}
