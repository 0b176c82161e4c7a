// MTU keys, the FTP passive ports, the firewall rule files, the DNS server
// and the dynamic-DNS heartbeat, the zone name and the NTP switches.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../../novator/lib/network/network_internal.h"
#include "../net/bond_harness.h"
#include "../net/net_harness.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/timezone.h"
#include "sandbox/harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/tz_harness.h"
#include "network_fixture.h"
#include "step_passes.h"

using namespace orvatest;
using namespace novatortest;

namespace {

// Lays old network settings on disk, calls the upgrade steps that convert them, and compares
// return codes, whole file texts and log lines with what is expected. A mark taken before a call
// limits the log search to what that call wrote. Injected faults make a chosen file operation
// fail, to show that a step returns -1 and keeps the old value for a later run. Two tests run the
// steps twice over an old build and require that the second pass changes nothing. Files, link
// states and faults outlive a call, so the tests lay or clear them again before the next case.
const char kInfo[] = "/etc/orvainfo.conf";
const char kCrontab[] = "/etc/crontab";

}  // namespace

TEST(StepMTU, OldKeyMovesToTheFirstPort)
{
    // MTUValue has to disappear and its value has to come back under eth0_mtu unchanged, with the
    // unrelated hostname line left where it was.
    WriteFile(kInfo, "hostname=\"nas\"\nMTUValue=\"9000\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateMTUKey(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\neth0_mtu=\"9000\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateMTUKey, err=0"));

    // Nothing to move: the file stays.
    EXPECT_EQ(UpdateMTUKey(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\neth0_mtu=\"9000\"\n");

    // The new key cannot be stored: the old one stays, though its removal
    // alone would succeed.
    WriteFile(kInfo, "MTUValue=\"1500\"\n");
    // The fault hits one rename, the first. A step that ignored this failure and went on to delete
    // MTUValue would succeed at that, and the value 1500 would be lost under both names.
    const int fault = FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO, 1);
    mark = SyslogMark();
    EXPECT_EQ(UpdateMTUKey(), -1);
    // One hit proves that the -1 came from the injected error and not from some earlier failure
    // that never reached the rename.
    EXPECT_EQ(FaultHits(fault), 1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), "MTUValue=\"1500\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to update MTUValue in /etc/orvainfo.conf.[0x<any> "
                                "<any>:<digits>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateMTUKey, err=-1"));
}

// The copy needs three things at once: bond0 is the one link up, eth0_mtu exists, and bond0_mtu
// does not. Each row after the first breaks one of them and expects the file unchanged.
TEST(StepMTU, OnlyALoneBondTakesThePortsMTU)
{
    struct Case {
        // Names of the links that are up while the step runs; those of the three that are not
        // listed are set down.
        std::vector<std::string> links;
        const char *szInfo;
        const char *szAfter;
    } const cases[] = {
        {{"bond0"}, "eth0_mtu=\"9000\"\n", "eth0_mtu=\"9000\"\nbond0_mtu=\"9000\"\n"},
        // Already set: kept.
        {{"bond0"}, "eth0_mtu=\"9000\"\nbond0_mtu=\"1500\"\n", "eth0_mtu=\"9000\"\nbond0_mtu=\"1500\"\n"},
        {{"bond0"}, "hostname=\"nas\"\n", "hostname=\"nas\"\n"},
        {{"bond0", "eth1"}, "eth0_mtu=\"9000\"\n", "eth0_mtu=\"9000\"\n"},
        {{"eth0"}, "eth0_mtu=\"9000\"\n", "eth0_mtu=\"9000\"\n"},
    };
    // The three devices must exist before the loop, because "ip link set" can switch a device up
    // or down but does not create it.
    LinksUp({"bond0", "eth0", "eth1"});
    for (const Case &c : cases) {
        // Each case sets the state of all three links, so none stays up from the case before. Row
        // four leaves bond0 and eth1 up; row five wants eth0 alone, so both are set down again.
        for (const char *szName : {"bond0", "eth0", "eth1"}) {
            bool fUp = false;
            for (const std::string &l : c.links) {
                fUp = fUp || l == szName;
            }
            nettest::IpRun({"link", "set", "dev", szName, fUp ? "up" : "down"});
        }
        WriteFile(kInfo, c.szInfo);
        const size_t mark = SyslogMark();
        // Having nothing to copy is a success as well, so the return code is 0 in each row and the
        // file text alone tells the rows apart.
        EXPECT_EQ(UpgradeBondMTUKey(), 0) << c.szInfo;
        EXPECT_EQ(ReadFile(kInfo), c.szAfter) << c.links.size() << " " << c.szInfo;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpgradeBondMTUKey, err=0"));
    }
}

// Both ends belong to the range, so 55536 to 55663 is exactly 128 ports and stays. With 55664 it
// would be 129, and the high end drops to 55536 + 127 = 55663. The low key is never rewritten.
TEST(StepFtpPorts, AtMost128PassivePorts)
{
    // The odd rows pin down how numbers are read. A missing low port counts as 0, so the high one
    // becomes 127. A low port above the high one is left alone. The huge negative low port is
    // taken as -2^40, since the expected high is -1099511627776 + 127 = -1099511627649, while its
    // own text stays as written.
    struct Case {
        const char *szInfo;
        const char *szAfter;
    } const cases[] = {
        {"ftplowport=\"55536\"\nftphighport=\"55663\"\n", "ftplowport=\"55536\"\nftphighport=\"55663\"\n"},
        {"ftplowport=\"55536\"\nftphighport=\"55664\"\n", "ftplowport=\"55536\"\nftphighport=\"55663\"\n"},
        {"ftphighport=\"60000\"\n", "ftphighport=\"127\"\n"},
        {"ftplowport=\"1000\"\nftphighport=\"99999999999\"\n", "ftplowport=\"1000\"\nftphighport=\"1127\"\n"},
        {"ftplowport=\"99999999999\"\nftphighport=\"1000\"\n", "ftplowport=\"99999999999\"\nftphighport=\"1000\"\n"},
        {"ftplowport=\"-99999999999999999999999\"\nftphighport=\"99999999999999999999999\"\n",
         "ftplowport=\"-99999999999999999999999\"\nftphighport=\"-1099511627649\"\n"},
        {"hostname=\"nas\"\n", "hostname=\"nas\"\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kInfo, c.szInfo);
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateFTPPassivePortRange(), 0) << c.szInfo;
        EXPECT_EQ(ReadFile(kInfo), c.szAfter);
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateFTPPassivePortRange, err=0"));
    }
    // Ports 1 to 1000 are too many, so the step has to write and must run into the fault; a range
    // that already fits would never reach the rename.
    WriteFile(kInfo, "ftplowport=\"1\"\nftphighport=\"1000\"\n");
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateFTPPassivePortRange(), -1);
    FaultClearAll();
    // The value in the log is the one that could not be stored: 1 + 127 = 128. The file checked
    // next still holds 1000.
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> OLIBCINFOSetKeyValue(SZK_FTP_HIGH_PORT, szBuf=[128]) fail"));
    EXPECT_EQ(ReadFile(kInfo), "ftplowport=\"1\"\nftphighport=\"1000\"\n");
}

TEST(StepFirewall, RuleFilesNamedAfterTheInterfaces)
{
    // Interfaces are written here without folder or suffix: "eth0" stands for
    // /etc/firewall/eth0.conf. The rows show that eth0.conf follows the bond when bond0 is up,
    // that eth1.conf stays, and that pppoe.conf becomes ppp0.conf and then goes back.
    struct Case {
        const char *szUp;
        std::vector<std::string> before;
        std::vector<std::string> afterConf;  // after UpdateFirewallConf
        std::vector<std::string> afterBack;  // then UpdateFirewallPPPoEConf
    } const cases[] = {
        {"eth0", {}, {}, {}},
        {"bond0", {"eth1"}, {"eth1"}, {"eth1"}},
        {"eth0", {"pppoe", "eth0"}, {"eth0", "ppp0"}, {"eth0", "pppoe"}},
        {"bond0", {"pppoe", "eth0"}, {"bond0", "ppp0"}, {"bond0", "pppoe"}},
    };
    // The order matters: present() reports names in this order, and the expected lists in the
    // table are compared element by element, so they have to be written in the same order.
    const std::vector<std::string> all = {"bond0", "eth0", "eth1", "ppp0", "pppoe"};
    auto present = [&] {
        std::vector<std::string> v;
        for (const std::string &n : all) {
            if (FileExists("/etc/firewall/" + n + ".conf")) {
                v.push_back(n);
            }
        }
        return v;
    };
    LinksUp({"bond0", "eth0"});
    MkdirP("/etc/firewall");
    for (const Case &c : cases) {
        // The other link goes down before the wanted one comes up, so exactly one of the two is up
        // when the steps run. LinksUp had left both up.
        nettest::IpRun({"link", "set", "dev", strcmp(c.szUp, "eth0") == 0 ? "bond0" : "eth0", "down"});
        nettest::IpRun({"link", "set", "dev", c.szUp, "up"});
        // The steps rename files, so what a case leaves behind may have a name it did not start
        // with. That is why all five names are removed and not just those in the "before" list;
        // unlink failing on an absent file does not matter.
        for (const std::string &n : all) {
            unlink(("/etc/firewall/" + n + ".conf").c_str());
        }
        for (const std::string &n : c.before) {
            // The text records the name the file started with, so that a later read can tell a
            // renamed file from one newly written under that name.
            WriteFile("/etc/firewall/" + n + ".conf", "rules of " + n + "\n");
        }
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateFirewallConf(), 0);
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateFirewallConf, err: 0"));
        EXPECT_EQ(present(), c.afterConf) << c.szUp;
        // Runs on the files the first step has just left, which is why the table has two result
        // columns: ppp0.conf made from pppoe.conf is turned back, while bond0.conf keeps its new
        // name.
        EXPECT_EQ(UpdateFirewallPPPoEConf(), 0);
        EXPECT_EQ(present(), c.afterBack) << c.szUp;
    }
    // The last case is still on disk. bond0.conf holds the text of eth0.conf, so the rules moved
    // along with the name.
    EXPECT_EQ(ReadFile("/etc/firewall/bond0.conf"), "rules of eth0\n");
    EXPECT_EQ(ReadFile("/etc/firewall/pppoe.conf"), "rules of pppoe\n");

    // A rename that fails is reported.
    FaultAdd(FK_OP_RENAME, "/etc/firewall/pppoe.conf", 1, EIO, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateFirewallConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> rename /etc/firewall/pppoe.conf file failed! errno=5/<any>"));
    FaultClearAll();
    // The failed step left pppoe.conf in place, so the test renames it by hand to give the reverse
    // step its input. Without ppp0.conf that step would have nothing to rename and could not fail,
    // hence ASSERT.
    ASSERT_EQ(rename("/etc/firewall/pppoe.conf", "/etc/firewall/ppp0.conf"), 0);
    FaultAdd(FK_OP_RENAME, "/etc/firewall/ppp0.conf", 1, EIO, 0);
    mark = SyslogMark();
    EXPECT_EQ(UpdateFirewallPPPoEConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> rename /etc/firewall/ppp0.conf file failed! errno=5/<any>"));
    FaultClearAll();
}

TEST(StepDns, OldServerBecomesTheStaticOne)
{
    InstallServiceStandIns();
    InstallProcessList();
    WriteFile("/etc/resolv.conf", "nameserver\t10.0.0.1\n");
    WriteFile(kInfo, "dns_mode=\"auto\"\ndomain_dns=\"192.168.1.53\"\n");
    EXPECT_EQ(UpdateMoveDomainDNS(), 0);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t192.168.1.53\n");
    EXPECT_EQ(ReadFile(kInfo), "dns_mode=\"static\"\n");

    // No key: nothing set.
    WriteFile(kInfo, "dns_mode=\"auto\"\n");
    // Empties the journal of the first run's calls. The empty list expected below then means that
    // a run without the key touches no service.
    ServiceJournalClear();
    EXPECT_EQ(UpdateMoveDomainDNS(), 0);
    EXPECT_EQ(ReadFile(kInfo), "dns_mode=\"auto\"\n");
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t192.168.1.53\n");
    EXPECT_EQ(ServiceJournal(), std::vector<std::string>{});

    // An address the setter refuses: the key stays for a later try.
    WriteFile(kInfo, "dns_mode=\"auto\"\ndomain_dns=\"127.0.0.1\"\n");
    // Nothing may be half done after a refusal: the mode must still be auto and the resolver must
    // keep the address from the first run.
    EXPECT_EQ(UpdateMoveDomainDNS(), -1);
    EXPECT_EQ(ReadFile(kInfo), "dns_mode=\"auto\"\ndomain_dns=\"127.0.0.1\"\n");
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t192.168.1.53\n");
}

// A removal that fails leaves what no later run would remove: the old key,
// the one-shot static source, the resolver file's backup. The run reports
// it, and the next one ends in the files of a run that never failed.
TEST(StepDns, FailedRemovalFinishedByTheNextRun)
{
    InstallServiceStandIns();
    InstallProcessList();
    const std::string info = "dns_mode=\"auto\"\ndomain_dns=\"192.168.1.53\"\n";
    // nth counts the matching operations within one run. A 2 lets the first one through, so the
    // run gets past its earlier writes and fails late, with part of the work already on disk.
    const struct {
        FkOp op;
        const char *szPattern;
        unsigned nth;
    } faults[] = {
        {FK_OP_RENAME, "/etc/orvainfo.conf*", 2},     // the key's removal
        {FK_OP_UNLINK, "/etc/resolv.conf.static", 1},
        {FK_OP_UNLINK, "/etc/resolv.conf.update", 2},  // after the file in use was replaced
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(std::string(f.szPattern) + " #" + std::to_string(f.nth));
        // Both files are laid afresh for each fault, since the run before ended in the converted
        // state and would leave the step nothing to do.
        WriteFile("/etc/resolv.conf", "nameserver\t10.0.0.1\n");
        WriteFile(kInfo, info);
        const int id = FaultAdd(f.op, f.szPattern, f.nth, EIO, 1);
        EXPECT_EQ(UpdateMoveDomainDNS(), -1);
        EXPECT_EQ(FaultHits(id), 1u);
        FaultClearAll();
        // No file is laid again before this call: it has to start from whatever the failed run
        // left and still reach the converted state.
        EXPECT_EQ(UpdateMoveDomainDNS(), 0);
        EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t192.168.1.53\n");
        EXPECT_EQ(ReadFile(kInfo), "dns_mode=\"static\"\n");
        EXPECT_FALSE(FileExists("/etc/resolv.conf.static"));
        EXPECT_FALSE(FileExists("/etc/resolv.conf.update"));
    }
}

TEST(StepDdns, HeartbeatSwitchedOn)
{
    WriteFile("/etc/ddns.conf", "provider=x\nenable_heartbeat=no\n");
    EXPECT_EQ(UpdateDDNSHeartbeat(), 0);
    EXPECT_EQ(ReadFile("/etc/ddns.conf"), "provider=x\nenable_heartbeat=yes\n");
    FaultAdd(FK_OP_RENAME, "/etc/ddns.conf*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    // The key is missing this time, so the step would have to add a line instead of changing one.
    // It needs a write either way, and the failed rename must turn into -1.
    WriteFile("/etc/ddns.conf", "provider=x\n");
    EXPECT_EQ(UpdateDDNSHeartbeat(), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> OLIBCFileSetKeyValue /etc/ddns.conf failed"));
}

TEST(StepZoneName, MisspeltZoneCorrected)
{
    WriteFile(kInfo, "timezone=\"Ekaterinberg\"\nhostname=\"nas\"\n");
    // This step returns 1 when it has corrected a name, and 0 when the name is already right or
    // the key is missing, as the next calls show.
    EXPECT_EQ(UpdateTimezoneName(), 1);
    EXPECT_EQ(ReadFile(kInfo), "timezone=\"Ekaterinburg\"\nhostname=\"nas\"\n");
    EXPECT_EQ(UpdateTimezoneName(), 0);
    WriteFile(kInfo, "hostname=\"nas\"\n");
    EXPECT_EQ(UpdateTimezoneName(), 0);

    // A step's 1 is a success to the walk.
    const CONFIGUPDATE row = {1911, UpdateTimezoneName, UPDT_EVENT_BEFORE_SERVICE_START};
    WriteFile(kInfo, "timezone=\"Ekaterinberg\"\n");
    // The walk gets the same number and event as the row, so the row applies. The step itself
    // returns 1 here, yet the walk must answer 0, or a corrected zone would look like a failed
    // upgrade.
    EXPECT_EQ(UPDTUpdateConfigEntry(&row, 1911, UPDT_EVENT_BEFORE_SERVICE_START), 0);
    EXPECT_EQ(ReadFile(kInfo), "timezone=\"Ekaterinburg\"\n");
}

TEST(StepNtpKeys, SwitchesRenamedAndTheOldCronLineGone)
{
    // Lines that must survive byte for byte, with their mix of tabs and spaces. The file is later
    // compared with this string, so reformatting a kept line would fail the test too.
    const std::string stock = "SHELL=/bin/sh\n17 *\t* * *\troot\tcd / && run-parts --report /etc/cron.hourly\n";
    const std::string ntpdate = "0\t*/4\t*\t*\t*\troot\t/usr/sbin/ntpdate -b pool.time.example\n";
    WriteFile(kCrontab, stock + ntpdate);
    WriteFile(kInfo, "run_ntpdate=\"yes\"\nntpdate_server=\"pool.time.example\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateNtpToNtpd(), 0);
    // run_ntpdate stood first and run_ntpd comes last: the new key is added at the end and the old
    // line removed. ntpdate_server, whose name looks similar, must stay.
    EXPECT_EQ(ReadFile(kInfo), "ntpdate_server=\"pool.time.example\"\nrun_ntpd=\"yes\"\n");
    EXPECT_EQ(ReadFile(kCrontab), stock);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> novator: UpdateNtpToNtpd, err=0"));
    WriteFile("/tmp/check.cron", ReadFile(kCrontab));
    // With -n crontab just checks the syntax, so this shows that the table left after the cut is
    // still one that cron can parse.
    EXPECT_EQ(RunProgram({"/usr/bin/crontab", "-n", "/tmp/check.cron"}), 0) << "crontab -n (package cron)";

    // Without the key the cron line still goes.
    WriteFile(kCrontab, stock + ntpdate);
    mark = SyslogMark();
    // run_ntpdate went away in the first run, so this run logs that it cannot read the key. It
    // must not stop there: the cron line was laid again and has to go.
    EXPECT_EQ(UpdateNtpToNtpd(), 0);
    EXPECT_EQ(ReadFile(kCrontab), stock);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to get run_ntpdate in /etc/orvainfo.conf.[0x<any>]"));

    // The new key cannot be stored: the old one stays, though its removal
    // alone would succeed.
    WriteFile(kInfo, "run_ntpdate=\"yes\"\n");
    int fault = FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO, 1);
    EXPECT_EQ(UpdateNtpToNtpd(), -1);
    EXPECT_EQ(FaultHits(fault), 1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), "run_ntpdate=\"yes\"\n");

    // Then the client and server switches; a server already on stays on.
    WriteFile(kInfo, "run_ntpd=\"yes\"\nrun_ntp_server=\"yes\"\nntpdate_server=\"pool.time.example\"\n");
    // run_ntpd hands its value to run_ntp_client. run_ntp_server is added as "no" when missing, as
    // the next case shows, but here it exists and keeps its "yes".
    EXPECT_EQ(UpdateNtpClientServerKeys(), 0);
    EXPECT_EQ(ReadFile(kInfo),
              "run_ntp_server=\"yes\"\nntpdate_server=\"pool.time.example\"\nrun_ntp_client=\"yes\"\n");
    ORVANTP ntp = {};
    // Reads the result back through the library instead of comparing text, so the new key names
    // are also the ones ORVANtpGet understands.
    EXPECT_EQ(ORVANtpGet(&ntp), 1);
    EXPECT_EQ(ntp.fNtpClient, 1u);
    EXPECT_EQ(ntp.fNtpServer, 1u);
    EXPECT_STREQ(ntp.szServer, "pool.time.example");

    WriteFile(kInfo, "run_ntpd=\"no\"\n");
    mark = SyslogMark();
    EXPECT_EQ(UpdateNtpClientServerKeys(), 0);
    EXPECT_EQ(ReadFile(kInfo), "run_ntp_client=\"no\"\nrun_ntp_server=\"no\"\n");
    // The second run finds no run_ntpd and logs that, but returns 0. The client switch must keep
    // its "no" and not fall back to some default.
    EXPECT_EQ(UpdateNtpClientServerKeys(), 0);
    EXPECT_EQ(ReadFile(kInfo), "run_ntp_client=\"no\"\nrun_ntp_server=\"no\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to get run_ntpd in /etc/orvainfo.conf. [0x<any>]"));

    // The client switch cannot be stored: run_ntpd stays.
    WriteFile(kInfo, "run_ntpd=\"yes\"\nrun_ntp_server=\"no\"\n");
    fault = FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO, 1);
    EXPECT_EQ(UpdateNtpClientServerKeys(), -1);
    EXPECT_EQ(FaultHits(fault), 1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), "run_ntpd=\"yes\"\nrun_ntp_server=\"no\"\n");
}

TEST(StepsTwice, NetworkStepsLeaveTheirOwnOutput)
{
    InstallServiceStandIns();
    InstallProcessList();
    SetServiceExit("S23ntpd.sh", 0);
    LinksUp({"bond0"});
    LayZoneFolder({"Europe/Berlin"});
    MkdirP("/etc/sysconfig");
    // The columns follow /proc/net/route, where addresses are hex with the lowest byte first:
    // gateway 0101A8C0 reads as C0.A8.01.01, which is 192.168.1.1. Destination and mask 0 make it
    // the default route, here through bond0.
    bondtest::RouteTableFile("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                             "bond0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    struct Row {
        int (*step)(void);
        const char *szName;
        // Expected result of the first pass. It is 1 for UpdateTimezoneName, which reports a
        // correction that way; the second pass must give 0 for each step, because nothing is left
        // to correct.
        int first;
    } const rows[] = {
        {UpdateMTUKey, "UpdateMTUKey", 0},
        {UpdateFTPPassivePortRange, "UpdateFTPPassivePortRange", 0},
        {UpdateFirewallConf, "UpdateFirewallConf", 0},
        {UpdateFirewallPPPoEConf, "UpdateFirewallPPPoEConf", 0},
        {UpdateTimezoneName, "UpdateTimezoneName", 1},
        {UpdateNtpToNtpd, "UpdateNtpToNtpd", 0},
        {UpdateNtpClientServerKeys, "UpdateNtpClientServerKeys", 0},
        {UpdateMoveDomainDNS, "UpdateMoveDomainDNS", 0},
        {UpdateDDNSHeartbeat, "UpdateDDNSHeartbeat", 0},
        {UpdateNTPServer, "UpdateNTPServer", 0},
        {UpdateZoneInfo, "UpdateZoneInfo", 0},
        {UpdateUPnPRouterConf, "UpdateUPnPRouterConf", 0},
        {UpdateNtpConfLocalClock, "UpdateNtpConfLocalClock", 0},
        {UpdateConvertFTPWriteOnly, "UpdateConvertFTPWriteOnly", 0},
        {UpdateSnmpdConf, "UpdateSnmpdConf", 0},
        {UpdateIPsdenyforIPv6, "UpdateIPsdenyforIPv6", 0},
    };
    for (const Row &row : rows) {
        // Each step gets the old build anew. Otherwise it would meet the output of the steps
        // before it and might find its own work already done.
        LayOldNetworkBuild();
        // This step works on ppp0.conf, but the old build has pppoe.conf. Without the rename it
        // would change nothing and fail the "changed nothing" check below.
        if (row.step == UpdateFirewallPPPoEConf) {
            ASSERT_EQ(rename("/etc/firewall/pppoe.conf", "/etc/firewall/ppp0.conf"), 0);
        }
        // Replaces the default zone with Europe/Berlin, the one zone laid in the zone folder
        // above.
        if (row.step == UpdateZoneInfo) {
            LayOldNetworkBuild("Europe/Berlin");
        }
        if (row.step == UpdateSnmpdConf) {
            WriteFile(kInfo, "runsnmpd=\"yes\"\n");
            WriteFile("/usr/orva/etc/snmpd.conf", "syslocation rack\n");
        }
        if (row.step == UpdateNtpClientServerKeys) {
            WriteFile(kInfo, "run_ntpd=\"yes\"\n");
        }
        const Snapshot before = TakeSnapshot(NetworkPaths());
        const TwoPasses r = RunStepTwice(row.step, NetworkPaths());
        EXPECT_EQ(r.first, row.first) << row.szName;
        EXPECT_EQ(r.second, 0) << row.szName;
        // Guards the test itself: a step that does nothing would pass the comparison of its two
        // passes without proving anything.
        EXPECT_NE(SnapshotDiff(before, r.afterFirst), "") << row.szName << " changed nothing";
        EXPECT_EQ(r.Diff(), "") << row.szName;
    }
    bondtest::RouteTableFileRemove();
    // The bond's MTU key, on a unit whose one link is the bond.
    WriteFile(kInfo, "eth0_mtu=\"9000\"\n");
    // Runs outside the table because it needs eth0_mtu, the key that UpdateMTUKey produces, and
    // not the old MTUValue. bond0 is still the one link up.
    const TwoPasses r = RunStepTwice(UpgradeBondMTUKey, NetworkPaths());
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.Diff(), "");
    EXPECT_EQ(ReadFile(kInfo), "eth0_mtu=\"9000\"\nbond0_mtu=\"9000\"\n");
}

TEST(StepsTwice, NetworkRowsTwiceOverAnOldBuild)
{
    InstallServiceStandIns();
    InstallProcessList();
    SetServiceExit("S23ntpd.sh", 0);
    LinksUp({"bond0"});
    LayZoneFolder({"Europe/Berlin"});
    MkdirP("/etc/sysconfig");
    bondtest::RouteTableFile("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                             "bond0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    LayOldNetworkBuild("Europe/Berlin");
    // The set just selects steps; a set of pointers has no meaningful order. The steps do depend
    // on order: UpgradeBondMTUKey, for one, can copy eth0_mtu only after UpdateMTUKey has stored
    // it.
    const std::set<int (*)(void)> steps = {
        UpdateFTPPassivePortRange, UpdateNTPServer,         UpdateFirewallConf,  UpdateZoneInfo,
        UpdateMTUKey,              UpgradeBondMTUKey,       UpdateFirewallPPPoEConf, UpdateTimezoneName,
        UpdateUPnPRouterConf,      UpdateNtpToNtpd,         UpdateNtpClientServerKeys, UpdateMoveDomainDNS,
        UpdateNtpConfLocalClock,   UpdateDDNSHeartbeat,     UpdateRemoveALB,     UpdateConvertFTPWriteOnly,
        UpdateIPsdenyforIPv6,      UpdateConvertFTPBlockIP,
    };
    const TwoPasses r = RunTableTwice(500, UPDT_EVENT_ALL, steps, NetworkPaths());
    bondtest::RouteTableFileRemove();
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.Diff(), "");
    // Shows the steps chained. The value 9000 ends up under both eth0_mtu and bond0_mtu, the
    // client switch has its final name, and no MTUValue, run_ntpdate, run_ntpd or domain_dns line
    // is left over.
    EXPECT_EQ(ReadFile(kInfo), "ftplowport=\"55536\"\nftphighport=\"55663\"\ntimezone=\"Europe/Berlin\"\n"
                               "dns_mode=\"static\"\nntpdate_server=\"pool.time.example\"\nrunupnpportmapping=\"yes\"\n"
                               "run_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\nntpdate_server_backup=\"\"\n"
                               "eth0_mtu=\"9000\"\nbond0_mtu=\"9000\"\n");
    EXPECT_EQ(ReadFile("/etc/ntp.conf"), "restrict default noquery notrust nomodify\n"
                                         "restrict -6 default noquery notrust nomodify\nrestrict 127.0.0.1\n"
                                         "restrict -6 ::1\nrestrict pool.time.example\nserver 127.127.1.0 prefer\n");
    // The POSIX form of Berlin time. The sign counts west of Greenwich, so CET-1 is one hour ahead
    // of UTC; summer time runs from the last Sunday in March to the last Sunday in October.
    EXPECT_EQ(ReadFile("/etc/TZ"), "CET-1CEST,M3.5.0,M10.5.0/3\n");
    // The section name is the gateway from the route table laid above.
    EXPECT_EQ(ReadFile(kRouterConf), "[192.168.1.1]\nrouter_type=upnp\n");
    EXPECT_EQ(ReadFile("/usr/orva/etc/smb.conf"), "[docs]\n\tpath = /volume1/docs\n\tftp disable list=yes\n"
                                                  "\tftp disable modify=yes\n\tftp disable download=yes\n");
    EXPECT_EQ(ReadFile(kCrontab), "SHELL=/bin/sh\n");
    EXPECT_EQ(ReadFile("/etc/ddns.conf"), "provider=x\nenable_heartbeat=yes\n");
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t192.168.1.53\n");
    EXPECT_EQ(ReadFile("/etc/firewall/pppoe.conf"), kOldPppoeRules);
    EXPECT_EQ(ReadFile("/etc/firewall/bond0.conf"), kOldEth0Rules);
    EXPECT_FALSE(FileExists("/etc/firewall/eth0.conf"));
    // The literal is split because a hex escape takes all hex digits that follow, so "\x04"
    // directly before "10" would be read as one longer escape. The zeros are added by count, since
    // a string built from a literal ends at its first zero byte. Together that makes 4 + 8 + 32 =
    // 44 bytes.
    EXPECT_EQ(ReadFile("/etc/orvaIPs.deny"), std::string("\x01\x02\x03\x04" "10.0.0.1") + std::string(32, '\0'));
    const std::vector<std::string> journal = ServiceJournal();
    // The journal covers both passes, so a count of 1 also says that the second pass did not
    // restart the NTP daemon again.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "S23ntpd.sh restart"), 1);
}

TEST(StepALB, AdaptiveBondBecomesActiveBackup)
{
    const char kRcNetwork[] = "/etc/rc.network";
    // Stops right after "BONDING_OPTS=" so that the quoted options can be appended where the file
    // is written.
    const std::string bond =
        "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\nNETWORK=192.168.1.0\n"
        "BROADCAST=192.168.1.255\nONBOOT=yes\nUSERCTL=no\nBONDING_OPTS=";
    auto port = [](const std::string &name) {
        return "DEVICE=" + name + "\nBOOTPROTO=none\nONBOOT=yes\nUSERCTL=no\nMASTER=bond0\nSLAVE=yes\n";
    };
    InstallFakeProgram(kRcNetwork);
    // Two sources describe the bond: these files give its ports and its running mode, and the
    // ifcfg files below give its stored settings. The later cases change the mode file alone.
    bondtest::BondSlavesFile("bond0", "eth0 eth1\n");
    bondtest::BondModeFile("bond0", "balance-alb 6\n");
    bondtest::WriteIfcfg("bond0", bond + "\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"\n");
    bondtest::WriteIfcfg("eth0", port("eth0"));
    bondtest::WriteIfcfg("eth1", port("eth1"));
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRemoveALB(), 0);
    // Lines are sorted first, so the order in which keys are written does not matter. In the
    // options the mode changes, the other values stay, and primary=eth0 is added, eth0 being the
    // first port listed.
    EXPECT_EQ(bondtest::SortedLines(ReadFile(bondtest::IfcfgPath("bond0"))),
              "BONDING_OPTS=\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\"\n"
              "BOOTPROTO=static\nBROADCAST=192.168.1.255\nDEVICE=bond0\nIPADDR=192.168.1.10\n"
              "NETMASK=255.255.255.0\nNETWORK=192.168.1.0\nONBOOT=yes\nUSERCTL=no\n");
    EXPECT_EQ(bondtest::SortedLines(ReadFile(bondtest::IfcfgPath("eth0"))),
              "BOOTPROTO=none\nDEVICE=eth0\nMASTER=bond0\nONBOOT=yes\nSLAVE=yes\nUSERCTL=no\n");
    std::vector<std::string> calls;
    for (const FakeCall &call : FakeProgramCalls(kRcNetwork)) {
        calls.push_back(call.argv.size() > 1 ? call.argv[1] : "");
    }
    // The order is part of the check: the network script has to be called with stop before start.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UPDTRemoveALB, err: 0"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateRemoveALB, err: 0"));

    // Already active backup: nothing runs.
    bondtest::BondModeFile("bond0", "active-backup 1\n");
    const auto before = bondtest::IfcfgFolder();
    EXPECT_EQ(UpdateRemoveALB(), 0);
    EXPECT_EQ(bondtest::IfcfgFolder(), before);
    // Calls add up over the whole test, so 2 are the stop and start of the first run and this run
    // added none.
    EXPECT_EQ(FakeProgramCalls(kRcNetwork).size(), 2u);

    // The change fails: reported.
    bondtest::BondModeFile("bond0", "balance-alb 6\n");
    // The stored settings already say active-backup, but the mode file says balance-alb again. The
    // step therefore tries the change once more and runs into the failing rename.
    FaultAdd(FK_OP_RENAME, "/etc/sysconfig/network-scripts/*");
    mark = SyslogMark();
    EXPECT_EQ(UpdateRemoveALB(), -1);
    FaultClearAll();
    // Compared with the copy taken after the successful change, so a failed attempt must leave the
    // ifcfg files as they were.
    EXPECT_EQ(bondtest::IfcfgFolder(), before);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to remove ALB"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateRemoveALB, err: -1"));
}
