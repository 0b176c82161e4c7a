/*
 * Checks the store and read of the NTP settings, the edits of "/etc/ntp.conf" and the setting of
 * the time zone, by comparing whole files before and after a call. Each test lays its own files in
 * the sandbox, calls the library and reads back the texts, the recorded restarts of the NTP daemon
 * or the recorded settimeofday calls. Failures are provoked by a lock held in a child process, by
 * refused names and by faults on the rename that puts a new file in place. Fault hits and recorded
 * calls add up within a test, so the expected counts depend on the order of the steps.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/clock_harness.h"
#include "sandbox/harness.h"
#include "sandbox/tz_harness.h"

using namespace orvatest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kNtpd[] = "/usr/orva/etc/rc.d/S23ntpd.sh";

// Has two "server" lines, of which a store changes the first, and the four access lines scattered
// and in another order than the store writes them, so the expected texts show that they are taken
// out and added again at the end.
const char kNtpConf[] =
    "# ntp settings\n"
    "driftfile /var/lib/ntp/ntp.drift\n"
    "restrict 127.0.0.1\n"
    "server old.example.org\n"
    "restrict -6 ::1\n"
    "server second.example.org\n"
    "restrict default noquery notrust nomodify\n"
    "restrict -6 default noquery notrust nomodify\n"
    "restrict old.example.org\n";

// Keys that a store has to leave as they are. Ntp() leaves the period empty, and "daily" still
// stays.
const char kInfoSeed[] = "ntpdate_period=\"daily\"\nhostname=\"box\"\n";

// Zeroed first, so the fields not set here, such as the period, are empty strings.
ORVANTP Ntp(uint32_t fClient, uint32_t fServer)
{
    ORVANTP ntp;
    memset(&ntp, 0, sizeof(ntp));
    ntp.fNtpClient = fClient;
    ntp.fNtpServer = fServer;
    strcpy(ntp.szServer, "pool.example.net");
    strcpy(ntp.szServerBackup, "backup.example.net");
    return ntp;
}

// Takes the settings lock in a child until it is killed.
pid_t HoldInfoLock()
{
    // The pipe makes the parent wait: its read returns once the child has written a byte, which it
    // does after asking for the lock. Without it the caller could reach the lock first.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX, 5);
        char c = 'x';
        (void)!write(fds[1], &c, 1);
        // The child has to stay alive, since its lock ends with it. The caller must pass the
        // returned pid to Reap.
        pause();
        _exit(0);
    }
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    close(fds[1]);
    return pid;
}

void Reap(pid_t pid)
{
    kill(pid, SIGKILL);
    // Waits until the child is really gone, so its lock is free when the test goes on.
    waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(Ntp, SetWritesConfAndKeys)
{
    struct Case {
        uint32_t fClient, fServer;
        const char *szConf;
        const char *szClient, *szServer;
    } cases[] = {
        {1, 0,
         "# ntp settings\ndriftfile /var/lib/ntp/ntp.drift\nserver pool.example.net\nserver second.example.org\n"
         "restrict default noquery notrust nomodify\nrestrict -6 default noquery notrust nomodify\n"
         "restrict 127.0.0.1\nrestrict -6 ::1\nrestrict pool.example.net\n",
         "yes", "no"},
        {1, 1, "# ntp settings\ndriftfile /var/lib/ntp/ntp.drift\nserver pool.example.net\nserver second.example.org\n",
         "yes", "yes"},
        {0, 0,
         "# ntp settings\ndriftfile /var/lib/ntp/ntp.drift\nserver 127.127.1.0\nserver second.example.org\n"
         "restrict default noquery notrust nomodify\nrestrict -6 default noquery notrust nomodify\n"
         "restrict 127.0.0.1\nrestrict -6 ::1\n",
         "no", "no"},
        {0, 1, "# ntp settings\ndriftfile /var/lib/ntp/ntp.drift\nserver 127.127.1.0\nserver second.example.org\n",
         "no", "yes"},
    };
    InstallFakeProgram(kNtpd);
    size_t nCalls = 0;
    for (const Case &c : cases) {
        WriteFile("/etc/ntp.conf", kNtpConf);
        // The server of the file's "restrict old.example.org", stored before.
        WriteFile(kInfo, std::string(kInfoSeed) + "ntpdate_server=\"old.example.org\"\n");
        ORVANTP ntp = Ntp(c.fClient, c.fServer);
        ASSERT_EQ(ORVANtpSetEx(&ntp), 1);
        EXPECT_EQ(ReadFile("/etc/ntp.conf"), c.szConf) << c.fClient << c.fServer;
        // The server key that was there is replaced in its place, and the new keys are appended
        // behind it.
        EXPECT_EQ(ReadFile(kInfo), std::string(kInfoSeed) + "ntpdate_server=\"pool.example.net\"\n"
                                       "run_ntp_client=\"" + c.szClient + "\"\nrun_ntp_server=\"" + c.szServer +
                                       "\"\nntpdate_server_backup=\"backup.example.net\"\n");
        auto calls = FakeProgramCalls(kNtpd);
        // The record of calls grows over the cases, so one more per case means one restart per
        // store.
        ASSERT_EQ(calls.size(), ++nCalls);
        EXPECT_EQ(calls.back().argv, (std::vector<std::string>{kNtpd, "restart"}));
    }
}

// The store owns the four access lines and the line of the server it
// stored; the host's own access rules stand, however many stores follow.
TEST(Ntp, HandWrittenRestrictLinesStay)
{
    // The last line names the stored server but has more words, so it is not the store's. Only a
    // line that is exactly "restrict old.example.net" is taken out.
    const std::string handWritten = "# access\n"
                                    "restrict -4 default kod notrap nomodify nopeer noquery limited\n"
                                    "restrict 192.168.1.0 mask 255.255.255.0 nomodify notrap\n"
                                    "restrict old.example.net kod nomodify\n";
    const std::string conf = "driftfile /var/lib/ntp/ntp.drift\nserver old.example.net\n" + handWritten +
                             "restrict 127.0.0.1\nrestrict -6 ::1\nrestrict old.example.net\n";
    const std::string after = "driftfile /var/lib/ntp/ntp.drift\nserver time.example.net\n" + handWritten +
                              "restrict default noquery notrust nomodify\n"
                              "restrict -6 default noquery notrust nomodify\n"
                              "restrict 127.0.0.1\nrestrict -6 ::1\nrestrict time.example.net\n";
    InstallFakeProgram(kNtpd);
    WriteFile("/etc/ntp.conf", conf);
    WriteFile(kInfo, "run_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\nntpdate_server=\"old.example.net\"\n");
    ORVANTP ntp = Ntp(1, 0);
    strcpy(ntp.szServer, "time.example.net");
    // The first round replaces old.example.net. The later ones find time.example.net stored, take
    // out its line and add it again, so the file stays the same instead of growing.
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(ORVANtpSetEx(&ntp), 1) << i;
        EXPECT_EQ(ReadFile("/etc/ntp.conf"), after) << i;
    }
    // A change cut before its settings were stored left the new server's
    // line: done again, the file is as from one whole change.
    WriteFile("/etc/ntp.conf", "driftfile /var/lib/ntp/ntp.drift\nserver time.example.net\n" + handWritten +
                                   "restrict time.example.net\nrestrict 127.0.0.1\nrestrict -6 ::1\n"
                                   "restrict old.example.net\n");
    // The settings still name the old server while the file already has the new one's line, so the
    // store has to take out both lines before adding its own.
    WriteFile(kInfo, "run_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\nntpdate_server=\"old.example.net\"\n");
    ASSERT_EQ(ORVANtpSetEx(&ntp), 1);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), after);
    // No server stored before: no "restrict" line is the store's.
    WriteFile("/etc/ntp.conf", conf);
    // Without a stored server, "restrict old.example.net" counts as the host's and stays. The four
    // access lines are known by their text, so they still move to the end.
    WriteFile(kInfo, "run_ntp_client=\"no\"\n");
    ntp = Ntp(1, 0);
    ASSERT_EQ(ORVANtpSetEx(&ntp), 1);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"),
              "driftfile /var/lib/ntp/ntp.drift\nserver pool.example.net\n" + handWritten +
                  "restrict old.example.net\nrestrict default noquery notrust nomodify\n"
                  "restrict -6 default noquery notrust nomodify\nrestrict 127.0.0.1\nrestrict -6 ::1\n"
                  "restrict pool.example.net\n");
}

TEST(Ntp, SetFailures)
{
    InstallFakeProgram(kNtpd);
    WriteFile("/etc/ntp.conf", kNtpConf);
    WriteFile(kInfo, kInfoSeed);
    ORVANTP ntp = Ntp(1, 0);

    // The lock is asked for before anything is written, so a timeout (-4) leaves both files
    // untouched.
    pid_t pid = HoldInfoLock();
    EXPECT_EQ(ORVANtpSetEx(&ntp), -4);
    Reap(pid);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), kNtpConf);
    EXPECT_EQ(ReadFile(kInfo), kInfoSeed);

    // The line break would put a second "server" line into the file, so the name is refused before
    // any write.
    strcpy(ntp.szServer, "evil\nserver x");
    EXPECT_EQ(ORVANtpSetEx(&ntp), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), kNtpConf);
    EXPECT_EQ(ReadFile(kInfo), kInfoSeed);

    // The settings cannot be written: reported, no restart, and none of
    // the keys stored (a part of them, the server without its backup,
    // would be kept by a later run that finds the new server).
    ntp = Ntp(1, 0);
    // A new file is written beside the old one and renamed over it. One hit means that the keys go
    // out in a single write, so either all of them are stored or none.
    int idFault = FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf.*");
    EXPECT_EQ(ORVANtpSetEx(&ntp), -1);
    EXPECT_EQ(FaultHits(idFault), 1u);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), kInfoSeed);
    EXPECT_EQ(FakeProgramCalls(kNtpd).size(), 0u);
    EXPECT_EQ(OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 0), 0);  // released
    // The probe above took the lock itself and has to give it back, because the next store needs
    // it.
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);

    // The local-clock server line cannot be written: -3, no restart.
    WriteFile("/etc/ntp.conf", kNtpConf);
    ntp = Ntp(0, 0);
    int idConf = FaultAdd(FK_OP_RENAME, "/etc/ntp.conf.*");
    EXPECT_EQ(ORVANtpSetEx(&ntp), -3);
    EXPECT_EQ(FaultHits(idConf), 1u);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), kNtpConf);
    EXPECT_EQ(FakeProgramCalls(kNtpd).size(), 0u);
}

TEST(Ntp, Get)
{
    ORVANTP ntp;
    // Filled with 'z' so that a field the call does not write would show: fields without a key
    // must come back as 0 or empty. "YES" in capitals counts as on here.
    memset(&ntp, 'z', sizeof(ntp));
    WriteFile(kInfo, "run_ntp_client=\"YES\"\nntpdate_server=\"a.example\"\n");
    ASSERT_EQ(ORVANtpGet(&ntp), 1);
    EXPECT_EQ(ntp.fNtpClient, 1u);
    EXPECT_EQ(ntp.fNtpServer, 0u);  // no key
    EXPECT_STREQ(ntp.szServer, "a.example");
    EXPECT_STREQ(ntp.szServerBackup, "");
    EXPECT_STREQ(ntp.szPeriod, "");
    // The same struct is used again, so the client flag has to be set back from 1 to 0.
    WriteFile(kInfo, "run_ntp_client=\"no\"\nrun_ntp_server=\"YES\"\nntpdate_period=\"weekly\"\n");
    ASSERT_EQ(ORVANtpGet(&ntp), 1);
    EXPECT_EQ(ntp.fNtpClient, 0u);
    EXPECT_EQ(ntp.fNtpServer, 1u);
    EXPECT_STREQ(ntp.szPeriod, "weekly");
    EXPECT_EQ(ORVANtpGet(nullptr), -1);
}

// The first word of a line decides. A line with that word is replaced in its place, an unknown
// word is appended, and a null line deletes. "# server commented" begins with "#", so it does not
// match, and deleting an absent word is a success.
TEST(Ntp, ConfUpdate)
{
    WriteFile("/etc/ntp.conf", "# server commented\nserver a\nfudge 1\n");
    EXPECT_EQ(ORVANtpConfUpdate("server", "server b"), 0);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), "# server commented\nserver b\nfudge 1\n");
    EXPECT_EQ(ORVANtpConfUpdate("tinker", "tinker panic 0"), 0);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), "# server commented\nserver b\nfudge 1\ntinker panic 0\n");
    EXPECT_EQ(ORVANtpConfUpdate("absent", nullptr), 0);
    EXPECT_EQ(ORVANtpConfUpdate("fudge", nullptr), 0);
    const std::string after = "# server commented\nserver b\ntinker panic 0\n";
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), after);
    // Refused both as the word and as the new line. An empty line therefore does not delete; only
    // null does.
    for (const char *sz : {"", "a\nb", "a\r"}) {
        EXPECT_EQ(ORVANtpConfUpdate(sz, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_EQ(ORVANtpConfUpdate("server", sz), -1);
    }
    EXPECT_EQ(ORVANtpConfUpdate(nullptr, "x"), -1);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), after);
    // A matching line of 128 characters cannot be looked up.
    const std::string longLine = "server " + std::string(121, 'l');
    WriteFile("/etc/ntp.conf", longLine + "\n");
    EXPECT_EQ(ORVANtpConfUpdate("server", "server b"), -1);
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), longLine + "\n");
}

// Lays a small zone folder for each test. The second list names the zone whose rule is missing
// from tzlist, so "/etc/TZ" cannot be made for it.
class Zone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A TZ variable would win over "/etc/localtime" in this process and in the programs it
        // starts.
        unsetenv("TZ");
        LayZoneFolder({"Europe/Berlin", "Asia/Kolkata", "America/New_York", "Europe/Paris"}, {"America/New_York"});
        WriteFile(kInfo, "hostname=\"box\"\n");
        MkdirP("/etc/sysconfig");
        // Kept to show later that a store leaves this zone file as it was.
        m_utcTarget = ReadFile("/usr/share/zoneinfo/Etc/UTC");
    }
    std::string m_utcTarget;
};

TEST_F(Zone, SetBerlin)
{
    ASSERT_EQ(ORVAZoneSet("Europe/Berlin", 1), 1);
    struct stat st;
    // lstat does not follow a link, so a symbolic link to the zone file would fail the next check.
    // The store has to leave a copy.
    ASSERT_EQ(lstat("/etc/localtime", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile("/etc/localtime"), ReadFile("/usr/share/zoneinfo/Timezone/Europe/Berlin"));
    EXPECT_EQ(ReadFile("/usr/share/zoneinfo/Etc/UTC"), m_utcTarget);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"box\"\ntimezone=\"Europe/Berlin\"\n");
    // In this notation the sign is turned round: "CET-1" is one hour east of UTC. Summer time runs
    // from the last Sunday of March to the last Sunday of October.
    EXPECT_EQ(ReadFile("/etc/TZ"), "CET-1CEST,M3.5.0,M10.5.0/3\n");
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Europe/Berlin\nUTC=true\nARC=false\n");
    auto calls = SetTimeOfDayCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The kernel gets the zone without a time, so the clock itself is not set. Minutes count to
    // the west, so Berlin's one hour east is -60.
    EXPECT_FALSE(calls[0].fTime);
    EXPECT_EQ(calls[0].minutesWest, -60);
    EXPECT_EQ(calls[0].dst, 0);
    int fDst = 0;
    EXPECT_EQ(ORVAZoneIsDayLightSaving(&fDst), 0);
    EXPECT_EQ(fDst, 1);

    // One date in winter and one in summer. The offset is read once through "/etc/localtime" and
    // once through the text of "/etc/TZ", and the two have to agree.
    struct {
        time_t t;
        const char *szOffset;
    } dates[] = {{1768478400 /* 2026-01-15 12:00 UTC */, "+0100\n"}, {1784116800 /* 2026-07-15 */, "+0200\n"}};
    for (const auto &d : dates) {
        SetWallClock(d.t);
        std::string out;
        EXPECT_EQ(RunProgram({"/bin/date", "+%z"}, &out), 0);
        EXPECT_EQ(out, d.szOffset);
        out.clear();
        EXPECT_EQ(RunProgram({"/bin/sh", "-c", "TZ=\"$(cat /etc/TZ)\" date +%z"}, &out), 0);
        EXPECT_EQ(out, d.szOffset);
    }
    SetWallClock(0);

    ASSERT_EQ(ORVAZoneSet("Asia/Kolkata", 0), 1);
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Asia/Kolkata\nUTC=false\nARC=false\n");
    EXPECT_EQ(ReadFile("/etc/TZ"), "IST-5:30\n");
    calls = SetTimeOfDayCalls();
    ASSERT_EQ(calls.size(), 2u);
    // 5 hours 30 minutes east are 330 minutes, hence -330.
    EXPECT_EQ(calls[1].minutesWest, -330);
    EXPECT_EQ(ORVAZoneIsDayLightSaving(&fDst), 0);
    EXPECT_EQ(fDst, 0);
}

TEST_F(Zone, RefusedNamesChangeNothing)
{
    // A valid zone comes first, so there are files for the refused names to leave unchanged.
    ASSERT_EQ(ORVAZoneSet("Europe/Paris", 0), 1);
    const std::string info = ReadFile(kInfo);
    const std::string tz = ReadFile("/etc/TZ");
    const std::string clock = ReadFile("/etc/sysconfig/clock");
    const std::string local = ReadFile("/etc/localtime");
    // "Europe" is a folder, and "Europe/./Berlin" would lead to an existing zone file but is
    // refused for its form.
    for (const char *sz : {"Europe", "UTC", "Europe/Nowhere", "../../../etc/shadow", "/etc/shadow",
                           "Europe/../../x", "Europe/./Berlin", "", "Europe/Ber lin"}) {
        // Cleared each time, so the code checked below has to come from this call.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAZoneSet(sz, 1), -1) << sz;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << sz;
        EXPECT_EQ(ReadFile(kInfo), info);
        EXPECT_EQ(ReadFile("/etc/TZ"), tz);
        EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), clock);
        EXPECT_EQ(ReadFile("/etc/localtime"), local);
    }
    // A folder link inside the zone folder leads out of it.
    ASSERT_EQ(symlink("/etc", "/usr/share/zoneinfo/Timezone/Evil"), 0);
    WriteFile("/etc/secret", "s3cret", 0600);
    // The name has no dots and leads to an existing file, so its form alone does not give it away.
    EXPECT_EQ(ORVAZoneSet("Evil/secret", 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile("/etc/localtime"), local);
    EXPECT_EQ(ORVAZoneSet(nullptr, 1), -1);
    EXPECT_EQ(SetTimeOfDayCalls().size(), 1u);
    EXPECT_EQ(OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 0), 0);  // released
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);

    // Missing from tzlist: everything but "/etc/TZ" changes.
    ASSERT_EQ(ORVAZoneSet("America/New_York", 0), 1);
    EXPECT_EQ(ReadFile("/etc/TZ"), tz);
    EXPECT_EQ(ReadFile("/etc/localtime"), ReadFile("/usr/share/zoneinfo/Timezone/America/New_York"));
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/America/New_York\nUTC=false\nARC=false\n");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"box\"\ntimezone=\"America/New_York\"\n");
}

TEST_F(Zone, FailedWritesAreReported)
{
    // "/etc/TZ" cannot be replaced: the other steps still run, then -1.
    int idTz = FaultAdd(FK_OP_RENAME, "/etc/TZ.*");
    EXPECT_EQ(ORVAZoneSet("Europe/Berlin", 0), -1);
    EXPECT_EQ(FaultHits(idTz), 1u);
    // None existed before, so a failed replacement leaves none behind.
    EXPECT_FALSE(FileExists("/etc/TZ"));
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Europe/Berlin\nUTC=false\nARC=false\n");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"box\"\ntimezone=\"Europe/Berlin\"\n");
    EXPECT_EQ(SetTimeOfDayCalls().size(), 1u);
    // The clock file cannot be replaced: -1, the old one kept, no kernel call.
    int idClock = FaultAdd(FK_OP_RENAME, "/etc/sysconfig/clock.*");
    EXPECT_EQ(ORVAZoneSet("Asia/Kolkata", 1), -1);
    EXPECT_EQ(FaultHits(idClock), 1u);
    EXPECT_EQ(ReadFile("/etc/sysconfig/clock"), "ZONE=Timezone/Europe/Berlin\nUTC=false\nARC=false\n");
    // The count stays at the one call made for Berlin.
    EXPECT_EQ(SetTimeOfDayCalls().size(), 1u);
    EXPECT_EQ(OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 0), 0);  // released
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);
}

TEST_F(Zone, GetAndLocalDate)
{
    // A value the call has to overwrite: 0 when no zone is set.
    int cb = -5;
    char sz[64];
    EXPECT_EQ(ORVAZoneGet(nullptr, 0, &cb), -1);  // none set
    EXPECT_EQ(cb, 0);
    ASSERT_EQ(ORVAZoneSet("Asia/Kolkata", 0), 1);
    // A null buffer of size 0 asks for the size: 12 characters of "Asia/Kolkata" and the ending
    // zero make 13.
    EXPECT_EQ(ORVAZoneGet(nullptr, 0, &cb), 0);
    EXPECT_EQ(cb, 13);
    cb = 0;
    // One byte short: the call fails but still reports the 13 bytes it needs, so the caller can
    // try again.
    EXPECT_EQ(ORVAZoneGet(sz, 12, &cb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_EQ(cb, 13);
    EXPECT_EQ(ORVAZoneGet(sz, 13, &cb), 0);
    EXPECT_STREQ(sz, "Asia/Kolkata");
    EXPECT_EQ(ORVAZoneGet(sz, 13, nullptr), -1);
    EXPECT_EQ(ORVAZoneGet(nullptr, 5, &cb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    SetWallClock(1768478400);  // 2026-01-15 12:00:00 UTC
    ORVATIMEDATE td;
    ASSERT_EQ(ORVATimeDateGet(&td), 0);
    EXPECT_EQ(td.year, 2026);
    EXPECT_EQ(td.month, 1);
    EXPECT_EQ(td.day, 15);
    // 12:00 UTC and 5:30 make 17:30.
    EXPECT_EQ(td.hour, 17);
    EXPECT_EQ(td.minute, 30);
    EXPECT_EQ(td.second, 0);
    // "/etc/TZ" still holds Kolkata's rule, as New York is not in tzlist. The hour of 7 (12 minus
    // 5) therefore comes from "/etc/localtime", read again within the same process.
    ASSERT_EQ(ORVAZoneSet("America/New_York", 0), 1);
    ASSERT_EQ(ORVATimeDateGet(&td), 0);
    EXPECT_EQ(td.day, 15);
    EXPECT_EQ(td.hour, 7);
    EXPECT_EQ(td.minute, 0);
    SetWallClock(0);
}
