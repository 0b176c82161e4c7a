// Service control: the service table's rows, the plugins of a change
// context, the lock and the shorthand of the shared folders.
#include <sys/file.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/service.h"
#include "sandbox/harness.h"
#include "sandbox/plugin_harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

using Journal = std::vector<std::string>;
using Sent = std::vector<std::pair<pid_t, int>>;

// Ends in a slash, so a script name can be appended directly.
const char kRcD[] = "/usr/orva/etc/rc.d/";

// Replaces the whole file. A key set by an earlier call is gone unless the new text names it
// again, so each call has to list all the switches its checks depend on.
void SetInfo(const std::string &text)
{
    WriteFile("/etc/orvainfo.conf", text);
}

// A file there that cannot be executed.
void NotExecutable(const std::string &name)
{
    // The script itself is valid and only the execute bit is absent, so starting it fails with
    // "Permission denied". Service control treats that differently from a script that ran and
    // returned an error.
    WriteFile(kRcD + name, "#!/bin/sh\nexit 0\n", 0644);
}

// A status of 0 or more is what the script returns, a negative one makes it impossible to run.
// exitN overrides the status for single runs, counted from 1: with {{2, 1}} a restart's stop, the
// first run, succeeds and its start, the second, returns 1.
struct Exit {
    std::string name;
    int exitCode;
    std::map<unsigned, int> exitN;
};

// One call of service control with its outcome. The actions are 1 stop, 2 start, 3 restart and 4
// reload. The bits in expected are numbered differently from those in uMask: cron is selected by
// 0x8 and answers 0x4000.
struct RowCase {
    const char *szWhat;
    uint32_t uMask;
    uint32_t uAction;
    std::vector<Exit> exits;
    Journal journal;
    int expected;
};

// The two databases come up before the four services that use them. The sequence does not follow
// the numbers in the names, since S86 runs before S82.
const Journal volumeStart = {"S20pgsql.sh start",  "S21mysql.sh start",      "S23orvalogd.sh start",
                             "S66orvaindexd.sh start", "S86orvadms.sh start", "S82surveillance.sh start"};
// The users of the databases stop in the reverse of their start order, then the databases restart,
// then the users start again. No user is left running while its database goes down.
const Journal volumeRestart = {"S82surveillance.sh stop", "S86orvadms.sh stop",     "S66orvaindexd.sh stop",
                               "S23orvalogd.sh stop",     "S20pgsql.sh restart",    "S21mysql.sh restart",
                               "S23orvalogd.sh start",    "S66orvaindexd.sh start", "S86orvadms.sh start",
                               "S82surveillance.sh start"};

// Each row's mask and action through service control: the scripts it runs,
// in order, and the bits it answers.
void RunRows(const std::vector<RowCase> &rows)
{
    InstallServiceStandIns();
    for (const RowCase &c : rows) {
        // Emptied for every row, so the comparison sees this row's runs and nothing from the rows
        // before.
        ServiceJournalClear();
        for (const Exit &e : c.exits) {
            if (e.exitCode < 0) {
                NotExecutable(e.name);  // cannot be run
            } else {
                SetServiceExit(e.name, e.exitCode, e.exitN);
            }
        }
        EXPECT_EQ(OLIBNetService(c.uMask, c.uAction, nullptr), c.expected) << c.szWhat;
        EXPECT_EQ(ServiceJournal(), c.journal) << c.szWhat;
        // Puts the scripts back to success for the next row. This also replaces a file that was
        // written without its execute bit.
        for (const Exit &e : c.exits) {
            SetServiceExit(e.name, 0);
        }
    }
}

}  // namespace

// The rows are dealt to three cases, each a few seconds of script runs.
TEST(ServiceControl, RowsRunTheirScripts)
{
    // What a failing script means differs by row. AFP loses its bit when its stop fails, keeps it
    // when a plain start fails, and on a restart goes by the start. SMB and cron count as handled
    // once their scripts have run, whatever the status. A script that cannot run at all, as in the
    // SFTP row, gives no bit. Media server and indexer have no reload of their own and restart
    // instead, while a cron reload does nothing.
    RunRows({
        {"AFP start, script fails", 0x1, 2, {{"S81atalk.sh", 1, {}}}, {"S81atalk.sh start"}, 0x1},
        {"AFP stop fails", 0x1, 1, {{"S81atalk.sh", 1, {}}}, {"S81atalk.sh stop"}, 0},
        {"AFP stop", 0x1, 1, {}, {"S81atalk.sh stop"}, 0x1},
        {"AFP restart, start fails", 0x1, 3, {{"S81atalk.sh", 0, {{2, 1}}}}, {"S81atalk.sh stop", "S81atalk.sh start"},
         0},
        {"AFP restart, stop fails", 0x1, 3, {{"S81atalk.sh", 0, {{1, 1}}}}, {"S81atalk.sh stop", "S81atalk.sh start"},
         0x1},
        {"SMB start, script fails", 0x4, 2, {{"S80samba.sh", 3, {}}}, {"S80samba.sh start"}, 0x4},
        {"SMB restart", 0x4, 3, {{"S80samba.sh", 1, {}}}, {"S80samba.sh stop", "S80samba.sh start"}, 0x4},
        {"cron restart, stop fails but ran", 0x8, 3, {{"S04crond.sh", 0, {{1, 1}, {2, 5}}}},
         {"S04crond.sh stop", "S04crond.sh start"}, 0x4000},
        {"cron reload", 0x8, 4, {}, {}, 0},
        {"thumbnail restart", 0x80, 3, {}, {"S77orvamkthumbd.sh stop", "S77orvamkthumbd.sh start"}, 0x8000},
        {"video conversion start", 0x4000, 2, {}, {"S88orvamkflvd.sh start"}, 0x20000},
        {"surveillance stop", 0x2000, 1, {{"S82surveillance.sh", 1, {}}}, {"S82surveillance.sh stop"}, 0x10000},
        {"SFTP start", 0x04000000, 2, {}, {"S99sftpd.sh start"}, 0x10000000},
        {"SFTP stop", 0x04000000, 1, {}, {"S99sftpd.sh stop"}, 0x10000000},
        {"SFTP restart", 0x04000000, 3, {}, {"S99sftpd.sh restart"}, 0x10000000},
        {"SFTP start cannot run", 0x04000000, 2, {{"S99sftpd.sh", -1, {}}}, {}, 0},
        {"media server reload", 0x2, 4, {}, {"S86orvadms.sh restart"}, 0x100},
        {"indexer reload", 0x1000, 4, {}, {"S66orvaindexd.sh restart"}, 0x2000},
    });
}

TEST(ServiceControl, VolumeBoundRowsRunTheirScriptsInOrder)
{
    // The answer is the sum of the members' bits: 0x200000 for the log daemon, 0x10000 for
    // surveillance, 0x2000 for the indexer, 0x100 for the media server and 0x30 for the two
    // databases, together 0x212130. Reload behaves like restart, and a database script that fails
    // after running still counts.
    RunRows({
        {"volume-bound stop", 0x20, 1, {},
         {"S82surveillance.sh stop", "S86orvadms.sh stop", "S66orvaindexd.sh stop", "S23orvalogd.sh stop",
          "S20pgsql.sh stop", "S21mysql.sh stop"},
         0x212130},
        {"volume-bound start", 0x20, 2, {}, volumeStart, 0x212130},
        {"volume-bound restart", 0x20, 3, {}, volumeRestart, 0x212130},
        {"volume-bound reload", 0x20, 4, {{"S21mysql.sh", 1, {}}}, volumeRestart, 0x212130},
    });
}

TEST(ServiceControl, GroupedAndOtherRowsRunTheirScripts)
{
    // With 0x20 in the mask, the single rows of its members step aside, so nothing runs twice.
    // Printing needs just one of its two scripts to succeed and loses its bit when both fail. The
    // three web servers share the bit 0x200. Unknown mask bits and actions outside 1 to 4 run
    // nothing and answer 0, which is not the -1 of a refused call.
    RunRows({
        {"media server and volume-bound start", 0x22, 2, {}, volumeStart, 0x212130},
        {"rows aside for the volume group", 0x20 | 0x2 | 0x800 | 0x1000 | 0x2000 | 0x200, 2, {}, volumeStart,
         0x212130},
        {"no-script rows stop", 0x800 | 0x200, 1, {}, {}, 0x1000 | 0x40},
        {"no-script rows restart", 0x800 | 0x200, 3, {}, {}, 0x1000},
        {"printing start, cupsd fails", 0x400, 2, {{"S55cupsd.sh", 1, {}}}, {"S55cupsd.sh start", "S56gcpd.sh start"},
         0x800},
        {"printing reload, gcpd fails", 0x400, 4, {{"S56gcpd.sh", 1, {}}},
         {"S55cupsd.sh reload", "S56gcpd.sh reload"}, 0x800},
        {"printing restart, both fail", 0x400, 3, {{"S55cupsd.sh", 1, {}}, {"S56gcpd.sh", 2, {}}},
         {"S55cupsd.sh restart", "S56gcpd.sh restart"}, 0},
        {"NFS restart", 0x8000, 3, {}, {"S83nfsd.sh restart"}, 0x40000},
        {"Avahi reload", 0x20000, 4, {}, {}, 0},
        {"Avahi restart, script fails", 0x20000, 3, {{"S99avahi.sh", 1, {}}}, {"S99avahi.sh restart"}, 0x80000},
        {"relay reload", 0x40000, 4, {}, {"S13orvarelayd.sh hup"}, 0x100000},
        {"log daemon start fails", 0x80000, 2, {{"S23orvalogd.sh", 1, {}}}, {"S23orvalogd.sh start"}, 0},
        {"log daemon start", 0x80000, 2, {}, {"S23orvalogd.sh start"}, 0x200000},
        {"iSCSI, LDAP stop", 0x100000 | 0x800000 | 0x2000000, 1, {{"S10slapd.sh", 1, {}}},
         {"S78iscsitrg.sh stop", "S11nslcd.sh stop", "S10slapd.sh stop"}, 0x400000 | 0x1000000 | 0x8000000},
        {"web servers restart", 0x80000000 | 0x40 | 0x400000, 3, {},
         {"S97apache-sys.sh restart", "S97apache-user.sh restart", "S97apache-webdav.sh restart"}, 0x200},
        {"bits that select nothing", 0x00200000 | 0x01000000 | 0x08000000 | 0x10000000 | 0x20000000 | 0x40000000, 3, {},
         {}, 0},
        {"action 0", 0xFFFFFFFF, 0, {}, {}, 0},
        {"action 5", 0xFFFFFFFF, 5, {}, {}, 0},
    });
}

TEST(ServiceControl, ScriptsThatCannotRun)
{
    InstallServiceStandIns();
    // Cron and PostgreSQL cannot be run, while Samba runs and returns an error, so the two kinds
    // of failure stand side by side.
    NotExecutable("S04crond.sh");
    NotExecutable("S20pgsql.sh");
    SetServiceExit("S80samba.sh", 3);
    size_t mark = SyslogMark();
    // The cron stop cannot run: no start on top of it, no bit.
    EXPECT_EQ(OLIBNetService(0x8, 3, nullptr), 0);
    EXPECT_TRUE(SyslogHas(mark, "service_run_tool:<digits> failed to run /usr/orva/etc/rc.d/S04crond.sh stop "
                                "(Permission denied)"));
    // The journal cannot show an attempt that never got as far as running, but the log would, so
    // the absent start is looked for there.
    for (const std::string &text : SyslogTextsSince(mark)) {
        EXPECT_EQ(text.find("S04crond.sh start"), std::string::npos) << text;
    }
    // SMB stop that cannot run; the volume group without PostgreSQL.
    NotExecutable("S80samba.sh");
    // Action 2 is a start. From the full 0x212130 PostgreSQL's 0x20 is absent, which leaves
    // 0x212110, and Samba's 0x4 is not added. The rest of the group starts even though one
    // database did not.
    EXPECT_EQ(OLIBNetService(0x4 | 0x20, 2, nullptr), 0x212110);
    EXPECT_EQ(ServiceJournal(), (Journal{"S21mysql.sh start", "S23orvalogd.sh start", "S66orvaindexd.sh start",
                                         "S86orvadms.sh start", "S82surveillance.sh start"}));

    // A script that ran but failed is logged with its status.
    SetServiceExit("S80samba.sh", 3);
    // Marked anew, so the line has to come from the call below and not from an earlier one.
    mark = SyslogMark();
    EXPECT_EQ(OLIBNetService(0x4, 1, nullptr), 0x4);
    EXPECT_TRUE(SyslogHas(mark, "service_run_tool:<digits> /usr/orva/etc/rc.d/S80samba.sh stop exited with status 3"));
}

TEST(ServiceControl, VolumeGroupStopsOfRestartSetNoBits)
{
    // Each of the four services that use the databases becomes unrunnable
    // after its stop: only the databases' restarts and the starts that ran
    // count.
    InstallServiceStandIns();
    for (const char *szName : {"S82surveillance.sh", "S86orvadms.sh", "S66orvaindexd.sh", "S23orvalogd.sh"}) {
        SetServiceExit(szName, 0, {}, std::string("chmod 0644 ") + kRcD + szName);
    }
    // 0x30 is 0x20 for PostgreSQL and 0x10 for MySQL. If the stops set bits as well, the answer
    // would be the full 0x212130 and would report four services as restarted that are in fact
    // down.
    EXPECT_EQ(OLIBNetService(0x20, 3, nullptr), 0x30);
    EXPECT_EQ(ServiceJournal(), (Journal{"S82surveillance.sh stop", "S86orvadms.sh stop", "S66orvaindexd.sh stop",
                                         "S23orvalogd.sh stop", "S20pgsql.sh restart", "S21mysql.sh restart"}));
}

TEST(ServiceControl, RecoveryMarksRemovedOnStop)
{
    InstallServiceStandIns();
    // The marks are laid again in each round, so each of the three actions is checked by itself.
    for (uint32_t uAction : {2u, 3u, 4u}) {
        WriteFile("/tmp/do_recover.chk", "");
        WriteFile("/tmp/do_recover_status.chk", "");
        EXPECT_EQ(OLIBNetService(0x10000, uAction, nullptr), 0);
        EXPECT_TRUE(FileExists("/tmp/do_recover.chk")) << uAction;
    }
    // Works on the marks left by the last round above. The answer is 0 for the stop too: this row
    // does its work without reporting a bit.
    EXPECT_EQ(OLIBNetService(0x10000, 1, nullptr), 0);
    EXPECT_FALSE(FileExists("/tmp/do_recover.chk"));
    EXPECT_FALSE(FileExists("/tmp/do_recover_status.chk"));
    EXPECT_TRUE(ServiceJournal().empty());
}

TEST(ServiceControl, AfpReload)
{
    InstallServiceStandIns();
    // A reload needs three things at once: a suitable line in this file, runafp set to "yes" and a
    // live process behind the pid file. The cases further down take away one of them at a time.
    WriteFile("/usr/orva/etc/afpd.conf", "- -tcp -noddp\n");
    SetInfo("runafp=\"yes\"\n");
    const pid_t afpd = StartHupRecorder("afpd", "/var/run/afpd.pid");
    // A reload does not use the rc.d script. afpd gets its SIGHUP through the pid file, papd
    // through killall, so the first shows in the signal journal and the second in the service
    // journal.
    EXPECT_EQ(OLIBNetService(0x1, 4, nullptr), 0x1);
    EXPECT_EQ(HupJournal(1), Journal{"afpd"});
    EXPECT_EQ(ServiceJournal(), Journal{"killall -HUP papd"});

    SetServiceExit("/usr/bin/killall", 1);
    // The failing killall costs the bit, yet afpd has already had its signal, hence the second
    // entry in its journal.
    EXPECT_EQ(OLIBNetService(0x1, 4, nullptr), 0);
    EXPECT_EQ(HupJournal(2), (Journal{"afpd", "afpd"}));

    // Not offered, switched off, or not running: nothing at all.
    struct Case {
        const char *szConf;
        const char *szInfo;
        // Whether the pid file names the recorder that is still running. Otherwise it holds 0, and
        // a signal sent to pid 0 would reach the sender's whole process group, so that value has
        // to be turned down.
        bool fLivePid;
    } rgCases[] = {
        {"- -notcp -noddp\n", "runafp=\"yes\"\n", true},
        {"- -tcp\n", "runafp=\"yes\"\n", true},
        {"- -tcp -ddp\n", "runafp=\"no\"\n", true},
        {"- -tcp -ddp\n", "runafp=\"yes\"\n", false},
    };
    for (const Case &c : rgCases) {
        InstallServiceStandIns();
        WriteFile("/usr/orva/etc/afpd.conf", c.szConf);
        SetInfo(c.szInfo);
        WriteFile("/var/run/afpd.pid", c.fLivePid ? std::to_string(afpd) + "\n" : "0\n");
        EXPECT_EQ(OLIBNetService(0x1, 4, nullptr), 0) << c.szConf << c.szInfo;
        EXPECT_TRUE(ServiceJournal().empty()) << c.szConf << c.szInfo;
    }
    // The journal still has the two entries from before. The recorder was alive in all four cases,
    // so a signal sent in spite of the settings would have added a third.
    EXPECT_EQ(HupJournal().size(), 2u);
}

TEST(ServiceControl, SmbReloadAndShareCache)
{
    InstallServiceStandIns();
    const pid_t nmbd = StartHupRecorder("nmbd", "/var/run/nmbd.pid");
    const pid_t smbd = StartHupRecorder("smbd", "/var/run/smbd.pid");
    // Lays a share cache file and a neighbour in the same directory. The neighbour has to survive,
    // which shows that the removal goes by name and does not clear the directory.
    auto layCache = [] {
        WriteFile("/tmp/webfm/admin.webfm.domain.validshare", "x");
        WriteFile("/tmp/webfm/other", "x");
    };

    SetInfo("runsamba=\"yes\"\n");
    layCache();
    KillJournalStart();
    EXPECT_EQ(OLIBNetService(0x4, 4, nullptr), 0x4);
    // Compares pid, signal and order, with nmbd before smbd.
    EXPECT_EQ(KillJournal(), (Sent{{nmbd, SIGHUP}, {smbd, SIGHUP}}));
    EXPECT_EQ(HupJournal(2).size(), 2u);
    EXPECT_FALSE(FileExists("/tmp/webfm/admin.webfm.domain.validshare"));
    EXPECT_TRUE(FileExists("/tmp/webfm/other"));

    // One daemon's pid file gone: the other's signal still counts.
    unlink("/var/run/nmbd.pid");
    EXPECT_EQ(OLIBNetService(0x4, 4, nullptr), 0x4);
    // The kill journal adds up over the test: two signals from the first reload and now one more,
    // for smbd alone.
    EXPECT_EQ(KillJournal(), (Sent{{nmbd, SIGHUP}, {smbd, SIGHUP}, {smbd, SIGHUP}}));

    SetInfo("runsamba=\"no\"\n");
    layCache();
    // With Samba switched off nothing is signalled and no bit is set, but the cache still goes. It
    // may be out of date whether or not the daemons run.
    EXPECT_EQ(OLIBNetService(0x4, 4, nullptr), 0);
    EXPECT_EQ(KillJournal().size(), 3u);
    EXPECT_FALSE(FileExists("/tmp/webfm/admin.webfm.domain.validshare"));

    // After every action but stop.
    for (uint32_t uAction : {1u, 2u, 3u}) {
        layCache();
        OLIBNetService(0x4, uAction, nullptr);
        EXPECT_EQ(FileExists("/tmp/webfm/admin.webfm.domain.validshare"), uAction == 1) << uAction;
    }
    // The reloads ran no script. Of these four lines the first is action 1, the second action 2
    // and the last two the restart. runsamba is still "no" here, so that switch holds back the
    // reload but not the scripts.
    EXPECT_EQ(ServiceJournal(), (Journal{"S80samba.sh stop", "S80samba.sh start", "S80samba.sh stop",
                                         "S80samba.sh start"}));
    kill(nmbd, SIGKILL);
    kill(smbd, SIGKILL);
}

TEST(ServiceControl, WebServerReloadSignals)
{
    InstallServiceStandIns();
    StartHupRecorder("httpd-user", "/var/run/httpd-user.pid");
    // The user web server is signalled through its pid file, and the empty service journal at the
    // end shows that its script is not used for a reload.
    EXPECT_EQ(OLIBNetService(0x40, 4, nullptr), 0x200);
    EXPECT_EQ(HupJournal(1), Journal{"httpd-user"});
    // No pid file for the system web server: no bit from it.
    EXPECT_EQ(OLIBNetService(0x80000000, 4, nullptr), 0);
    EXPECT_TRUE(ServiceJournal().empty());
}

TEST(ServiceControl, NfsReload)
{
    InstallServiceStandIns();
    InstallProcessList();
    // No nfsd is in the process list, so there is nothing to export again. This counts as success,
    // with the bit set and exportfs not run.
    EXPECT_EQ(OLIBNetService(0x8000, 4, nullptr), 0x40000);
    EXPECT_TRUE(ServiceJournal().empty());

    // Kernel threads appear in brackets in the process list, and the entry has to be recognised in
    // that form.
    InstallProcessList({"    2 root         0 SW   [nfsd]"});
    EXPECT_EQ(OLIBNetService(0x8000, 4, nullptr), 0x40000);
    EXPECT_EQ(ServiceJournal(), Journal{"exportfs -ar"});
    WriteFile("/usr/sbin/exportfs", "#!/bin/sh\nexit 0\n", 0644);
    // Now exportfs is needed and cannot be run, so the bit is withheld.
    EXPECT_EQ(OLIBNetService(0x8000, 4, nullptr), 0);
}

TEST(ServiceControl, NetworkBackup)
{
    InstallServiceStandIns();
    WriteFile("/etc.defaults/orvainfo.conf", "supportssh=\"no\"\n");
    SetInfo("runnetbkp=\"yes\"\n");
    EXPECT_EQ(OLIBNetService(0x100, 1, nullptr), 0x80);
    // The running tasks are cancelled before the daemons they depend on are stopped.
    EXPECT_EQ(ServiceJournal(), (Journal{"backup_taskcancel_all", "S84rsyncd.sh stop", "S85orvanetbkpd.sh stop"}));

    InstallServiceStandIns();
    EXPECT_EQ(OLIBNetService(0x100, 2, nullptr), 0x80);
    EXPECT_EQ(ServiceJournal(), (Journal{"S84rsyncd.sh start", "S85orvanetbkpd.sh start"}));
    InstallServiceStandIns();
    // Restart and reload have no meaning for this row: no script runs and no bit is set, although
    // the service is switched on.
    EXPECT_EQ(OLIBNetService(0x100, 3, nullptr), 0);
    EXPECT_EQ(OLIBNetService(0x100, 4, nullptr), 0);
    EXPECT_TRUE(ServiceJournal().empty());

    // Switched off: the running tasks still go; no tool, no cancel.
    SetInfo("runnetbkp=\"no\"\n");
    // The cancel does not depend on the switch, but the two daemon scripts do, so the journal
    // holds the cancel and nothing else.
    EXPECT_EQ(OLIBNetService(0x100, 1, nullptr), 0);
    EXPECT_EQ(ServiceJournal(), Journal{"backup_taskcancel_all"});
    unlink("/usr/orva/bin/backup_taskcancel_all");
    SetInfo("runnetbkp=\"yes\"\n");
    SetServiceExit("S85orvanetbkpd.sh", 1);
    // Clears the journal alone, because the removed tool and the failing status set above must
    // stay in force for the next call. That call has to go on without the tool, and the second
    // script's failure then takes the bit away.
    ServiceJournalClear();
    EXPECT_EQ(OLIBNetService(0x100, 1, nullptr), 0);
    EXPECT_EQ(ServiceJournal(), (Journal{"S84rsyncd.sh stop", "S85orvanetbkpd.sh stop"}));
}

TEST(ServiceControl, MaskZeroAndLockHeldElsewhere)
{
    InstallServiceStandIns();
    // Held from the start, so that a zero mask which waited for the lock before being refused
    // would show in the elapsed time.
    LockHolder holder("lock_srvmgr", LOCK_EX);
    // Refused before the lock is asked for: at once.
    size_t mark = SyslogMark();
    time_t start = time(nullptr);
    EXPECT_EQ(OLIBNetService(0, 3, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A context does not help by itself: with no change flag set it adds no service and the mask
    // stays empty. With a flag set, the host name test below passes the same zero mask
    // successfully.
    SERVICE_PLUGIN_DATA context = {};
    EXPECT_EQ(OLIBNetService(0, 3, &context), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_LE(time(nullptr) - start, 1);
    EXPECT_TRUE(SyslogHas(mark, "OLIBNetService(<digits>):  bad parameter"));

    mark = SyslogMark();
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    SleepSwitch(true, true);
    EXPECT_EQ(OLIBNetService(0x4 | 0x8, 2, nullptr), -1);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    // The skipped sleeps have to add up to a wait of several seconds. The range leaves room for
    // the way the retries are divided up.
    EXPECT_GE(waitedMs, 4000u);
    EXPECT_LE(waitedMs, 7000u);
    EXPECT_TRUE(SyslogHas(mark, "OLIBNetService(<digits>): lock failed"));
    EXPECT_TRUE(ServiceJournal().empty());
    holder.Release();
    // The same call goes through once the lock is free and answers 0x4 for SMB plus 0x4000 for
    // cron.
    EXPECT_EQ(OLIBNetService(0x4 | 0x8, 2, nullptr), 0x4004);
}

TEST(ServiceControl, HostNameContextRunsPlugins)
{
    InstallServiceStandIns();
    // The plugin writes into the journal the service scripts use, so a single list shows that
    // --pre runs before the first script and --post after the last.
    const std::string plugin = InstallPlugin("service", "recorder", "1.0",
                                             "echo \"plugin $1 $RESULT\" >> /.sandbox/service_journal\n");
    SERVICE_PLUGIN_DATA context = {};
    context.uChangeFlags = ORVA_SRV_CHANGE_HOSTNAME;
    // A marker that must be neither passed on nor overwritten: the plugins are given RESULT 0
    // before the work, and the field still holds 77 afterwards.
    context.uResult = 77;
    // Sets an error code in advance, to check further down that a successful call gives the
    // caller's code back.
    OLIBCErrSetEx(0x7700, "caller", 1);
    // The mask is 0, so the host name flag alone selects the services: 0x1 for AFP, 0x4 for SMB
    // and 0x80000 for Avahi. The sum 0x80005 is 524293 in decimal, the RESULT handed to the
    // plugin's --post run.
    EXPECT_EQ(OLIBNetService(0, 3, &context), 0x80005);
    EXPECT_EQ(ServiceJournal(),
              (Journal{"plugin --pre 0", "S81atalk.sh stop", "S81atalk.sh start", "S80samba.sh stop",
                       "S80samba.sh start", "S99avahi.sh restart", "plugin --post 524293"}));
    const std::vector<FakeCall> calls = PluginActionCalls(plugin);
    ASSERT_EQ(calls.size(), 2u);
    for (const FakeCall &call : calls) {
        EXPECT_EQ(call.env.at("SERVICE_HOSTNAME_CHANGE"), "1");
        EXPECT_EQ(call.env.at("SERVICE_IP_CHANGE"), "0");
        EXPECT_EQ(call.env.at("SERVICE_MTU_CHANGE"), "0");
        EXPECT_EQ(call.env.at("SERVICE_DAEMON_ACTION"), "3");
    }
    EXPECT_EQ(calls[0].env.at("RESULT"), "0");
    EXPECT_EQ(calls[1].env.at("RESULT"), "524293");
    // Only the flags of the caller's record are read; nothing is written.
    EXPECT_EQ(context.uResult, 77u);
    EXPECT_EQ(context.common.pslPlugins, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x7700u);

    // The code afterwards is the one the work left: here the AFP reload's
    // missing settings file.
    SetInfo("runsamba=\"no\"\n");
    EXPECT_EQ(OLIBNetService(0, 4, &context), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_STREQ(OLIBCErrGetFile(), "afp_query_network");
}

TEST(ServiceControl, ChangeFlagsAddTheirServices)
{
    // The flags add services to the mask instead of replacing it. In the second case cron comes
    // from the mask and the others from the host name flag, and cron's stop lands between Samba's
    // and Avahi's. The order is therefore the service table's own, not that of the mask first and
    // the flags second.
    struct Case {
        uint32_t uFlags;
        uint32_t uAction;
        uint32_t uMask;
        Journal journal;
    } rgCases[] = {
        {ORVA_SRV_CHANGE_IP, 2, 0,
         {"S81atalk.sh start", "S80samba.sh start", "S99avahi.sh start", "S13orvarelayd.sh start",
          "S78iscsitrg.sh start"}},
        {ORVA_SRV_CHANGE_HOSTNAME, 1, 0x8,
         {"S81atalk.sh stop", "S80samba.sh stop", "S04crond.sh stop", "S99avahi.sh stop"}},
        // The volume group takes over the indexer; printing, relay and SFTP
        // reload; the rest has nothing to do here.
        {ORVA_SRV_CHANGE_MTU, 4, 0,
         {"orvasshdutils --hup sftpd", "S82surveillance.sh stop", "S86orvadms.sh stop", "S66orvaindexd.sh stop",
          "S23orvalogd.sh stop", "S20pgsql.sh restart", "S21mysql.sh restart", "S23orvalogd.sh start",
          "S66orvaindexd.sh start", "S86orvadms.sh start", "S82surveillance.sh start", "S55cupsd.sh reload",
          "S56gcpd.sh reload", "S13orvarelayd.sh hup"}},
    };
    InstallProcessList();
    // Samba and FTP are switched off and no nfsd is in the process list, so their reloads leave no
    // trace in the third case's journal.
    SetInfo("runsamba=\"no\"\nrunftpd=\"no\"\n");
    for (const Case &c : rgCases) {
        InstallServiceStandIns();
        SERVICE_PLUGIN_DATA context = {};
        context.uChangeFlags = c.uFlags;
        // Checks just that the call was not refused; what matters here is which scripts ran.
        EXPECT_GE(OLIBNetService(c.uMask, c.uAction, &context), 0);
        EXPECT_EQ(ServiceJournal(), c.journal) << c.uFlags;
    }
}

TEST(ServiceControl, FtpRows)
{
    InstallServiceStandIns();
    InstallProcessList();
    SetInfo("runftpd=\"no\"\n");
    EXPECT_EQ(OLIBNetService(0x10, 2, nullptr), 0);
    EXPECT_EQ(OLIBNetService(0x10, 4, nullptr), 0);
    EXPECT_TRUE(ServiceJournal().empty());

    // In capitals, because the value has to be accepted whatever its case.
    SetInfo("runftpd=\"YES\"\n");
    EXPECT_EQ(OLIBNetService(0x10, 2, nullptr), 0x8);
    EXPECT_EQ(OLIBNetService(0x10, 4, nullptr), 0x8);
    EXPECT_EQ(ServiceJournal(), (Journal{"S99ftpd.sh start", "killall -HUP ftpd"}));
    SetServiceExit("/usr/bin/killall", 1);
    EXPECT_EQ(OLIBNetService(0x10, 4, nullptr), 0);

    // Restart: the "ftpd" processes end, "sftpd" stays, then a start.
    const pid_t ftpd = StartNamedProcess("ftpd");
    // The name contains "ftpd", so a search for part of a name would end this process too and cut
    // off SFTP sessions.
    const pid_t sftpd = StartNamedProcess("sftpd");
    ServiceJournalClear();
    EXPECT_EQ(OLIBNetService(0x10, 3, nullptr), 0x8);
    EXPECT_TRUE(ProcessGone(ftpd));
    EXPECT_TRUE(ProcessAlive(sftpd));
    // There is no "S99ftpd.sh stop": the stop half of a restart ends the processes by name, and
    // only the start uses the script.
    EXPECT_EQ(ServiceJournal(), Journal{"S99ftpd.sh start"});
}

TEST(ServiceControl, FtpStopKillsOnlyExactNames)
{
    InstallServiceStandIns();
    InstallProcessList();
    const pid_t ftpd1 = StartNamedProcess("ftpd");
    const pid_t ftpd2 = StartNamedProcess("ftpd");
    // The process also gets a longer command line that contains "ftpd" more than once in its
    // words, so a match on the arguments would be noticed as well as one on the name.
    const pid_t sftpd = StartNamedProcess("sftpd", "sftpd: u@notty internal-sftp");
    EXPECT_EQ(OLIBNetService(0x10, 1, nullptr), 0x8);
    EXPECT_TRUE(ProcessGone(ftpd1));
    EXPECT_TRUE(ProcessGone(ftpd2));
    EXPECT_TRUE(ProcessAlive(sftpd));
    EXPECT_TRUE(ServiceJournal().empty());
    // With no such process left the kill has nothing to do, which counts as success.
    EXPECT_EQ(ORVAServiceKillByName("ftpd"), 0);
}

TEST(ServiceControl, KillByNameGivesUpOnAProcessThatStaysListed)
{
    InstallProcessList();
    // A child of this process: killed, it stays listed until reaped.
    const pid_t child = StartNamedChild("ftpd");
    // The count is taken relative to the calls made so far, since the recorder of /bin/ps does not
    // start at zero for this step.
    const size_t cPs = FakeProgramCalls("/bin/ps").size();
    const size_t mark = SyslogMark();
    EXPECT_EQ(OLIBNetService(0x10, 1, nullptr), 0);
    // One listing more than the ten rounds in the log message: the last one finds the process
    // still there and ends the attempt.
    EXPECT_EQ(FakeProgramCalls("/bin/ps").size() - cPs, 11u);
    EXPECT_TRUE(SyslogHas(mark, "service_kill_by_name:<digits> ftpd still running after 10 rounds of SIGKILL: " +
                                    std::to_string(child)));
    // Reaping the child takes it off the process list, after which the same kill succeeds.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(ORVAServiceKillByName("ftpd"), 0);

    FakeProgram crashing;
    // A ps that dies yields no list. This has to be reported as an error, because an empty result
    // would read as "nothing is running".
    crashing.signal = SIGKILL;
    InstallFakeProgram("/bin/ps", crashing);
    EXPECT_EQ(ORVAServiceKillByName("ftpd"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    // An empty name is refused as a bad parameter, with a code different from that of the failed
    // listing.
    EXPECT_EQ(ORVAServiceKillByName(""), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(ServiceControl, ShareReload)
{
    InstallServiceStandIns();
    InstallProcessList();
    // AFP and FTP are switched off. For AFP the settings line and a live process are in place
    // below, so runafp alone keeps it out.
    SetInfo("runafp=\"no\"\nrunsamba=\"yes\"\nrunftpd=\"no\"\n");
    WriteFile("/usr/orva/etc/afpd.conf", "- -tcp -ddp\n");
    StartHupRecorder("afpd", "/var/run/afpd.pid");
    const pid_t nmbd = StartHupRecorder("nmbd", "/var/run/nmbd.pid");
    const pid_t smbd = StartHupRecorder("smbd", "/var/run/smbd.pid");
    WriteFile("/tmp/webfm/admin.webfm.domain.validshare", "x");
    KillJournalStart();
    // The bits are 0x10000000 for SFTP, 0x40000 for NFS and 0x4 for SMB. NFS reports its bit
    // without running exportfs, because no nfsd is listed.
    EXPECT_EQ(ORVAServiceShareReload(), 0x10040004);
    EXPECT_EQ(KillJournal(), (Sent{{nmbd, SIGHUP}, {smbd, SIGHUP}}));
    EXPECT_FALSE(FileExists("/tmp/webfm/admin.webfm.domain.validshare"));
    EXPECT_EQ(ServiceJournal(), Journal{"orvasshdutils --hup sftpd"});
}

TEST(ServiceControl, PluginsThatCannotBeOpenedTouchNoService)
{
    InstallPlugin("service", "recorder", "1.0");
    SERVICE_PLUGIN_DATA context = {};
    // The first allocation failure that makes the plugin init fail.
    int cInitFailed = 0;
    // Fails one allocation per round, the first, then the second and so on, until the failure hits
    // the plugin init. Rounds in which another allocation fails are passed over, as their outcome
    // is not the subject here.
    for (unsigned nth = 1; nth <= 200; ++nth) {
        WriteFile("/tmp/do_recover.chk", "");
        const size_t mark = SyslogMark();
        const int id = FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        const int ret = OLIBNetService(0x10000, 1, &context);
        // Read before the faults are cleared, while the count still belongs to this call.
        const bool fHit = FaultHits(id) > 0;
        FaultClearAll();
        // The call made fewer allocations than nth, so later rounds could not hit anything either.
        // The call then ran undisturbed and must have succeeded.
        if (!fHit) {
            EXPECT_EQ(ret, 0);
            break;
        }
        if (SyslogHas(mark, "service_net_service:<digits> Fail to do plugin init[0x<any>]")) {
            ++cInitFailed;
            EXPECT_EQ(ret, -1) << nth;
            // A stop of this row removes the mark, so finding it still there shows that the
            // service work was not begun.
            EXPECT_TRUE(FileExists("/tmp/do_recover.chk")) << nth;
            break;
        }
    }
    // Keeps the test from passing when no round ever reached the plugin init.
    EXPECT_GT(cInitFailed, 0);
    // The lock was given back every time.
    EXPECT_EQ(OLIBNetService(0x10000, 1, nullptr), 0);
}
