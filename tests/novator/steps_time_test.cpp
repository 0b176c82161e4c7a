// The time server, the zone files, the NTP daemon's server lines and the
// UPnP router type.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../net/bond_harness.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "sandbox/tz_harness.h"

using namespace orvatest;

namespace {

// Lays the configuration files an upgrade step reads, calls the step, then compares its return
// value, the files it left and its syslog text. The steps take no arguments, so a test steers them
// only through these absolute paths, a fake daemon script, a laid route table or an injected
// fault. Where log text is checked, a mark taken before the call limits the search to later
// messages. An injected fault stays armed until FaultClearAll, which has to come before the next
// run that is meant to succeed.
const char kInfo[] = "/etc/orvainfo.conf";
const char kNtpConf[] = "/etc/ntp.conf";
const char kNtpd[] = "/usr/orva/etc/rc.d/S23ntpd.sh";
const char kRouter[] = "/etc/portforward/router.conf";

}  // namespace

TEST(StepNtpServer, OldDefaultReplacedWhileTheClientRuns)
{
    InstallFakeProgram(kNtpd);
    const std::string conf = "server time.vendor.example\n";
    // The expected file is more than the old server line with a new name: five restrict lines join
    // it, although conf held none.
    const std::string newConf = "server pool.time.example\nrestrict default noquery notrust nomodify\n"
                                "restrict -6 default noquery notrust nomodify\nrestrict 127.0.0.1\n"
                                "restrict -6 ::1\nrestrict pool.time.example\n";
    // A case is replaced only when the client switch is "yes" and the server is exactly the old
    // default; the capitalised spelling does not match. With run_ntpd="no" and run_ntpdate="yes"
    // nothing happens, so run_ntpd outranks run_ntpdate. With no switch at all the client counts
    // as off.
    struct Case {
        const char *szInfo;
        bool fReplaced;
    } const cases[] = {
        {"run_ntp_client=\"yes\"\nntpdate_server=\"time.vendor.example\"\n", true},
        {"run_ntp_client=\"no\"\nntpdate_server=\"time.vendor.example\"\n", false},
        {"run_ntp_client=\"yes\"\nntpdate_server=\"Time.Vendor.Example\"\n", false},
        {"run_ntp_client=\"yes\"\nntpdate_server=\"other.example\"\n", false},
        // A build before the renames: its older switch counts.
        {"run_ntpdate=\"yes\"\nntpdate_server=\"time.vendor.example\"\n", true},
        {"run_ntpd=\"yes\"\nntpdate_server=\"time.vendor.example\"\n", true},
        {"run_ntpd=\"no\"\nrun_ntpdate=\"yes\"\nntpdate_server=\"time.vendor.example\"\n", false},
        {"ntpdate_server=\"time.vendor.example\"\n", false},
    };
    // The fake script's call list grows over the whole loop, so this is a running total: 1 after
    // the first case, still 1 after the next three, then 2 and 3 for the two older switches.
    size_t nCalls = 0;
    for (const Case &c : cases) {
        WriteFile(kNtpConf, conf);
        WriteFile(kInfo, c.szInfo);
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateNTPServer(), 0) << c.szInfo;
        if (c.fReplaced) {
            EXPECT_NE(ReadFile(kInfo).find("ntpdate_server=\"pool.time.example\"\n"), std::string::npos) << c.szInfo;
            // Holds for the older builds too: a file that came in with run_ntpdate or run_ntpd
            // leaves with run_ntp_client.
            EXPECT_NE(ReadFile(kInfo).find("run_ntp_client=\"yes\"\n"), std::string::npos) << c.szInfo;
            EXPECT_EQ(ReadFile(kNtpConf), newConf) << c.szInfo;
            const auto calls = FakeProgramCalls(kNtpd);
            // Must be an ASSERT, since calls.back() on an empty list would be undefined.
            ASSERT_EQ(calls.size(), ++nCalls) << c.szInfo;
            EXPECT_EQ(calls.back().argv, (std::vector<std::string>{kNtpd, "restart"}));
            EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateNTPServer, err: 0"));
        } else {
            // An exact comparison, so an older switch name is not renamed either when the server
            // is left alone.
            EXPECT_EQ(ReadFile(kInfo), c.szInfo);
            EXPECT_EQ(ReadFile(kNtpConf), conf);
            EXPECT_EQ(FakeProgramCalls(kNtpd).size(), nCalls) << c.szInfo;
        }
    }

    // The store fails: reported.
    WriteFile(kInfo, "run_ntp_client=\"yes\"\nntpdate_server=\"time.vendor.example\"\n");
    // Position 1 with a last argument of 0 fails every matching rename from the first on; the
    // trailing star also covers temporary names beside the file.
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateNTPServer(), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> ORVANtpSetEx() failed!!, orvaerr=[0x<any>:<digits>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateNTPServer, err: -1"));
}

TEST(StepZoneInfo, ConfiguredZoneInstalledAgain)
{
    LayZoneFolder({"Europe/Berlin"});
    MkdirP("/etc/sysconfig");
    WriteFile(kInfo, "timezone=\"Europe/Berlin\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateZoneInfo(), 0);
    EXPECT_EQ(ReadFile("/etc/localtime"), ReadFile("/usr/share/zoneinfo/Timezone/Europe/Berlin"));
    // POSIX writes the offset with the sign reversed, so CET-1 is one hour east of UTC. Summer
    // time runs from the last Sunday of March (M3.5.0) to the last Sunday of October at 03:00
    // (M10.5.0/3).
    EXPECT_EQ(ReadFile("/etc/TZ"), "CET-1CEST,M3.5.0,M10.5.0/3\n");
    EXPECT_TRUE(SyslogHas(mark, "update zoneinfo: Europe/Berlin"));

    WriteFile(kInfo, "hostname=\"nas\"\n");
    mark = SyslogMark();
    EXPECT_EQ(UpdateZoneInfo(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> get timezone failed"));

    // Only Europe/Berlin was laid, so this name is read from the settings but has no zone file.
    // The result is -1 as for the missing key, and only the message tells the two apart.
    WriteFile(kInfo, "timezone=\"Europe/Nowhere\"\n");
    mark = SyslogMark();
    EXPECT_EQ(UpdateZoneInfo(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> set timezone failed"));
}

TEST(StepNtpConf, LocalClockTheOnlyServer)
{
    // 7 + 180 + 15 = 202 characters, long enough that the step fails to read it back as the
    // preferred line.
    const std::string longPrefer = "server " + std::string(180, 'a') + ".example prefer";
    // Without a preferred server every server line goes and the local clock is appended; with one,
    // that line alone stays. Active logfile, driftfile and fudge lines go as well, while "#fudge
    // kept" is a comment and stays.
    struct Case {
        std::string before;
        std::string after;
    } const cases[] = {
        {"# servers\nserver a.example\nserver b.example\nrestrict 127.0.0.1\nserver c.example\n",
         "# servers\nrestrict 127.0.0.1\nserver 127.127.1.0 prefer\n"},
        {"server a.example\nserver b.example prefer\nserver c.example iburst\n", "server b.example prefer\n"},
        {"logfile /var/log/ntp\ndriftfile /a\nfudge 127.127.1.0 stratum 10\nserver a.example\n"
         "fudge 127.127.1.1 stratum 12\n#fudge kept\ndriftfile /b\n",
         "#fudge kept\nserver 127.127.1.0 prefer\n"},
        // The preferred line cannot be read: the servers stay.
        {"server a.example\n" + longPrefer + "\nserver c.example\n",
         "server a.example\n" + longPrefer + "\nserver c.example\n"},
        {"", "server 127.127.1.0 prefer\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kNtpConf, c.before, 0644);
        EXPECT_EQ(UpdateNtpConfLocalClock(), 0) << c.before;
        EXPECT_EQ(ReadFile(kNtpConf), c.after) << c.before;
        // A second run keeps its own result.
        EXPECT_EQ(UpdateNtpConfLocalClock(), 0);
        // The appended clock line carries "prefer" itself, so the next run finds it as the
        // preferred server and adds no second one.
        EXPECT_EQ(ReadFile(kNtpConf), c.after) << c.before;
    }
    const size_t mark = SyslogMark();
    WriteFile(kNtpConf, "server a.example\n" + longPrefer + "\n");
    // An unreadable preferred line is no failure of the step, so the log is the only sign of it.
    EXPECT_EQ(UpdateNtpConfLocalClock(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to get prefer line in /etc/ntp.conf.[0x0100 <any>]"));

    // A missing file is left missing, unlike the empty one above, which receives the clock line.
    unlink(kNtpConf);
    EXPECT_EQ(UpdateNtpConfLocalClock(), 0);
    EXPECT_FALSE(FileExists(kNtpConf));
}

// Only a line whose first word is "server" is a server line, and "prefer"
// only an option of one: lines that merely hold either word stand.
TEST(StepNtpConf, OnlyServerLinesAreServers)
{
    struct Case {
        // Laid after the servers, so the expected text is simply this part plus the clock line. In
        // the last case "# prefer" follows a server line as a comment and does not save it, and
        // the tab before the other server does not hide it.
        std::string kept;  // every line but the servers
        std::string servers;
    } const cases[] = {
        {"restrict timeserver.lan nomodify notrap\nincludefile /etc/ntp/server-keys.conf\n",
         "server time.lan iburst\n"},
        {"restrict 10.0.0.0 mask 255.0.0.0 nomodify # preferred LAN\n", "server 10.0.0.1 iburst\nserver 10.0.0.2\n"},
        {"restrict -4 default notrap\n# server 10.0.0.9 prefer\nrestrict 10.0.0.3 # prefer\n",
         "server 10.0.0.3 iburst # prefer\n\tserver 10.0.0.4 iburst\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kNtpConf, c.servers + c.kept, 0644);
        EXPECT_EQ(UpdateNtpConfLocalClock(), 0) << c.kept;
        EXPECT_EQ(ReadFile(kNtpConf), c.kept + "server 127.127.1.0 prefer\n") << c.kept;
        EXPECT_EQ(UpdateNtpConfLocalClock(), 0);
        EXPECT_EQ(ReadFile(kNtpConf), c.kept + "server 127.127.1.0 prefer\n") << c.kept;
    }
    // A preferred server among them is kept as the only one.
    WriteFile(kNtpConf, "server 10.0.0.1 iburst\nrestrict 10.0.0.0 mask 255.0.0.0 # preferred\n"
                        "  server 10.0.0.2 iburst prefer\n");
    EXPECT_EQ(UpdateNtpConfLocalClock(), 0);
    // The surviving line keeps its indentation and its iburst option.
    EXPECT_EQ(ReadFile(kNtpConf), "restrict 10.0.0.0 mask 255.0.0.0 # preferred\n  server 10.0.0.2 iburst prefer\n");
}

TEST(StepNtpConf, CutWriteKeepsTheServers)
{
    // Two edits are needed here, dropping logfile and moving the preferred server behind the
    // restrict line, so a half-done conversion would show.
    const std::string conf = "logfile /var/log/ntp\nserver a.example\nserver b.example prefer\nrestrict 127.0.0.1\n";
    const std::string converted = "restrict 127.0.0.1\nserver b.example prefer\n";
    // From the nth write, rename or sync of the file on, none succeeds: the
    // old file stays whole, the failure is reported, the next run converts.
    for (FkOp op : {FK_OP_FLUSH, FK_OP_RENAME, FK_OP_FSYNC}) {
        // No upper bound is needed: once nth exceeds the number of such operations in one run, the
        // fault is not hit and the loop breaks.
        for (unsigned nth = 1;; nth++) {
            WriteFile(kNtpConf, conf, 0644);
            const size_t mark = SyslogMark();
            const int id = FaultAdd(op, "/etc/*ntp.conf*", nth, EIO, 0);
            const int ret = UpdateNtpConfLocalClock();
            const bool fHit = FaultHits(id) > 0;
            FaultClearAll();
            if (!fHit) {
                // A miss at nth 1 would mean that the pattern never matched and nothing had been
                // tested.
                EXPECT_GT(nth, 1u) << op;
                EXPECT_EQ(ret, 0) << op;
                EXPECT_EQ(ReadFile(kNtpConf), converted) << op;
                break;
            }
            EXPECT_EQ(ret, -1) << op << " " << nth;
            EXPECT_EQ(ReadFile(kNtpConf), conf) << op << " " << nth;
            EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to remove logfile in /etc/ntp.conf.[0x<any>]"));
            EXPECT_TRUE(
                SyslogHas(mark, "novator_lib:<digits> Failed to insert prefer server in /etc/ntp.conf.[0x<any>]"));
            EXPECT_EQ(UpdateNtpConfLocalClock(), 0);
            EXPECT_EQ(ReadFile(kNtpConf), converted) << op << " " << nth;
        }
    }
}

TEST(StepUPnP, GatewaySectionGetsTheRouterType)
{
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string router = "[192.168.1.1]\nrouter_type=manual\nmodel=x\n[10.0.0.1]\nrouter_type=manual\n";
    WriteFile(kRouter, router);
    // The kernel's route table prints addresses as little-endian hex: 0101A8C0 is the bytes C0 A8
    // 01 01 read backwards, 192.168.1.1. Destination and mask of zero make it the default route,
    // and flags 0003 mean up and via a gateway.
    bondtest::RouteTableFile(header + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");

    // Switch off: nothing.
    WriteFile(kInfo, "runupnpportmapping=\"no\"\n");
    EXPECT_EQ(UpdateUPnPRouterConf(), 0);
    EXPECT_EQ(ReadFile(kRouter), router);

    // Upper case counts as on. The old router_type line goes and the new one lands at the end of
    // its section, after model=x; the other section keeps "manual".
    WriteFile(kInfo, "runupnpportmapping=\"YES\"\n");
    EXPECT_EQ(UpdateUPnPRouterConf(), 0);
    EXPECT_EQ(ReadFile(kRouter), "[192.168.1.1]\nmodel=x\nrouter_type=upnp\n[10.0.0.1]\nrouter_type=manual\n");

    // No section of the gateway.
    WriteFile(kRouter, "[10.0.0.1]\nrouter_type=manual\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateUPnPRouterConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to set section of [192.168.1.1] in "
                                "file[/etc/portforward/router.conf]"));
    EXPECT_EQ(ReadFile(kRouter), "[10.0.0.1]\nrouter_type=manual\n");

    // A gateway of no address, and none at all.
    struct Case {
        // A zero gateway and a table without routes both reach the address check, the latter with
        // an empty string. The row cut off after its destination fails earlier, while the gateway
        // is being read.
        std::string table;
        const char *szLog;
    } const cases[] = {
        {header + "eth0\t00000000\t00000000\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         "novator_lib:<digits> InValied Gateway IP [0.0.0.0]"},
        {header, "novator_lib:<digits> InValied Gateway IP []"},
        {header + "eth0\t00000000\n", "novator_lib:<digits> Failed to get default gateway."},
    };
    for (const Case &c : cases) {
        WriteFile(kRouter, router);
        bondtest::RouteTableFile(c.table);
        mark = SyslogMark();
        EXPECT_EQ(UpdateUPnPRouterConf(), -1) << c.szLog;
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
        EXPECT_EQ(ReadFile(kRouter), router);
    }
    // Keeps the laid table from reaching later tests.
    bondtest::RouteTableFileRemove();
}
