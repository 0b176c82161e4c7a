/*
 * Lays the old-build files that the migration and power-schedule steps convert, and holds some
 * converted forms to compare the results with. LayMigrationOldBuild chains the single layers into
 * one appliance, with the domain member first. The layers share the two orvainfo.conf files, so
 * they add their keys through Append, while crontab, nsswitch.conf and the interface files are
 * written whole. MigrationPaths then names the files to compare before and after a run.
 */
#include "migration_fixture.h"

#include <unistd.h>

#include "sandbox/domain_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/service_harness.h"

using namespace orvatest;

namespace novatortest {

namespace {

// WriteFile is given the complete new content, so the old text is read first; a missing file
// counts as empty. Keys are not merged: appending a key that is already there leaves both lines.
void Append(const std::string &path, const std::string &text)
{
    const std::string old = access(path.c_str(), F_OK) == 0 ? ReadFile(path) : "";
    WriteFile(path, old + text, 0644);
}

}  // namespace

// An empty endianWord or align only skips its write, so a file from an earlier call stays. The
// running alignment reaches the steps through the output of the fake pg_controldata; align "4"
// with runningAlign "8" gives two systems that disagree.
void LayOldSystem(const std::string &endianWord, const std::string &align, const std::string &runningAlign)
{
    WriteFile("/.old_patch_info/orvainfo.conf", "unique=\"orva_x86_n1\"\nmaxlanport=\"4\"\n", 0644);
    MkdirP("/.old_patch_info/.system_info");
    if (!endianWord.empty()) {
        WriteFile("/.old_patch_info/.system_info/endian", endianWord + "\n", 0644);
    }
    if (!align.empty()) {
        WriteFile("/.old_patch_info/.system_info/pgsql_alignment", align + "\n", 0644);
    }
    FakeProgram pg;
    pg.out = runningAlign + "\n";
    InstallFakeProgram("/usr/orva/pgsql/bin/pg_controldata", pg);
}

// The extern declaration in the header gives this const vector external linkage; a const at
// namespace scope is otherwise private to its source file.
const std::vector<std::string> kEventLogFiles = {
    "/var/log/orvasys.log",    "/var/log/orvaman1.log",   "/var/log/orvaconn.log", "/var/log/orvabackup.log",
    "/var/log/orvacopy.log",   "/var/log/orvanetbkp.log", "/var/log/orvasur.log",
};

void LayEventLogs()
{
    for (const std::string &path : kEventLogFiles) {
        WriteFile(path, "old record\n", 0644);
    }
}

const std::vector<std::string> kWifiFiles = {
    "/etc/sysconfig/network-scripts/ifcfg-wlan0", "/etc/sysconfig/network-scripts/ifcfg-lbr0",
    "/etc/sysconfig/network-scripts/ifcfg-br0",   "/usr/orva/etc/pci-wireless.info",
    "/etc/dhcpd/dhcpd-lbr0-lbr0.info",            "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
    "/etc/hostapd/hostapd-wlan0.info",            "/etc/hostapd/hostapd-wlan0.conf",
};
const char kIfcfgEth0Old[] = "DEVICE=eth0\nBOOTPROTO=dhcp\nBRIDGE=lbr0\nONBOOT=yes\n";
// Differs from the old form only by the missing BRIDGE line: eth0 leaves lbr0 but keeps DHCP and
// its start at boot.
const char kIfcfgEth0Converted[] = "DEVICE=eth0\nBOOTPROTO=dhcp\nONBOOT=yes\n";

// The wireless files and the bridged eth0 are laid for both values of fSupport; only the factory
// key differs.
void LayWifiModel(bool fSupport)
{
    Append("/etc.defaults/orvainfo.conf",
           std::string("support_pci_wifi=\"") + (fSupport ? "YES" : "no") + "\"\nmaxlanport=\"2\"\n");
    for (const std::string &path : kWifiFiles) {
        WriteFile(path, "old wireless\n", 0644);
    }
    WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", kIfcfgEth0Old, 0644);
}

// After the time come seven day flags, the first being bit 0 of the packed form:
// "7:15,0,1,1,1,1,1,0" sets bits 1 to 5, which is 0x3E, and the crontab days 1,3,5 give 0x2A. The
// crontab is written whole, so entries laid there earlier are lost.
void LayOldPowerSchedule()
{
    Append("/etc.defaults/orvainfo.conf", "support_auto_poweron=\"yes\"\n");
    BiosDevice();
    BiosAnswer(3, 1);
    Append("/etc/orvainfo.conf", "auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"7:15,0,1,1,1,1,1,0\"\n"
                                 "auto_poweron_enable2=\"no\"\nauto_poweron_date2=\"8:05,1,0,0,0,0,0,1\"\n");
    WriteFile("/etc/crontab", "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
                              "30\t22\t*\t*\t1,3,5\troot\t/sbin/poweroff\n",
              0644);
}

// Entries packed as enabled << 24 | days << 16 | hour << 8 | minute:
// 1, days 0x3E, 7:15; 0, days 0x41, 8:05; power-off 1, days 0x2A, 22:30.
const char kPowerSchedConverted[] = "[Power On schedule]\n"
                                    "20842255\n"
                                    "4261893\n"
                                    "[Power Off schedule]\n"
                                    "19535390\n";

void LayDomainMemberWithoutSupport()
{
    DomainMember m;
    m.security = "ads";
    WriteDomainMember(m);
    Append("/etc.defaults/orvainfo.conf", "supportdomain=\"no\"\n");
    Append("/etc/orvainfo.conf", "domainjoined=\"yes\"\nenableduserhome=\"yes\"\n");
    WriteFile("/etc/nsswitch.conf", "passwd: files winbind\nshadow: files\ngroup: files winbind\nhosts: files\n", 0644);
    InstallServiceStandIns();
    for (const char *sz : {"net", "orvasyncdctime", "orvadctest", "nmblookup", "wbinfo"}) {
        InstallDomainTool(sz, "exit 0");
    }
}

void LayMigrationOldBuild()
{
    LayDomainMemberWithoutSupport();  // writes both settings files first
    Append("/etc/orvainfo.conf", "configured=\"yes\"\nmaxlanport=\"4\"\n");
    // The old alignment "8" equals the default runningAlign, so the two databases agree.
    LayOldSystem("big", "8");
    LayEventLogs();
    LayWifiModel(false);
    LayOldPowerSchedule();
}

// ifcfg-eth0 is listed apart from kWifiFiles because the step rewrites it where it deletes those.
// No layer writes /etc/power_sched.conf; it appears once the power-schedule step has run.
std::vector<std::string> MigrationPaths()
{
    std::vector<std::string> paths = {"/etc/orvainfo.conf",
                                      "/etc/sysconfig/network-scripts/ifcfg-eth0",
                                      "/etc/power_sched.conf",
                                      "/etc/crontab",
                                      "/usr/orva/etc/smb.conf",
                                      "/etc/nsswitch.conf"};
    paths.insert(paths.end(), kEventLogFiles.begin(), kEventLogFiles.end());
    paths.insert(paths.end(), kWifiFiles.begin(), kWifiFiles.end());
    return paths;
}

}  // namespace novatortest
