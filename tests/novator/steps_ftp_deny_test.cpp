// The FTP deny list moved into the auto-block list.
#include <errno.h>
#include <sys/file.h>

#include <string>
#include <vector>

#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kDeny[] = "/etc/hosts.deny";
const char kList[] = "/etc/orvaIPs.deny";

// The addresses held by the auto-block list's records.
std::vector<std::string> Blocked()
{
    std::vector<std::string> ips;
    const std::string list = FileExists(kList) ? ReadFile(kList) : "";
    for (size_t off = 0; off + 44 <= list.size(); off += 44) {
        ips.push_back(std::string(list.c_str() + off + 4));
    }
    return ips;
}

// Whether tcpdmatch finds the client denied for the FTP daemon.
bool TcpdDenies(const std::string &ip)
{
    std::string out;
    RunProgram({"/usr/sbin/tcpdmatch", "ftpd", ip}, &out);
    return out.find("access:   denied") != std::string::npos;
}

}  // namespace

TEST(StepFtpDeny, AddressesMoveIntoTheAutoBlockList)
{
    InstallServiceStandIns();
    const std::string deny = "# hosts.deny\nALL: 10.0.0.5\nftpd: badhost.example.com\nALL: 10.0.0.7\n";
    WriteFile(kDeny, deny);
    WriteFile(kInfo, "ftpipautodeny=\"yes\"\nhostname=\"nas\"\n");
    EXPECT_TRUE(TcpdDenies("10.0.0.5"));
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_FALSE(TcpdDenies("10.0.0.5"));
    EXPECT_FALSE(TcpdDenies("10.0.0.7"));
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nautoblock_attempts=\"5\"\nautoblock_attempt_min=\"10\"\n");
    EXPECT_EQ(Blocked(), (std::vector<std::string>{"10.0.0.5", "10.0.0.7"}));
    EXPECT_EQ(ReadFile(kDeny), "# hosts.deny\nftpd: badhost.example.com\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateConvertFTPBlockIP, err: 0"));

    // A second run finds nothing left to move.
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(Blocked(), (std::vector<std::string>{"10.0.0.5", "10.0.0.7"}));
}

// The settings file's lock held elsewhere past its 5 seconds: the switch
// and the FTP list stay, and the step fails.
TEST(StepFtpDeny, SettingsLockHeldKeepsTheSwitchAndTheList)
{
    InstallServiceStandIns();
    const std::string deny = "ALL: 10.0.0.5\n";
    const std::string info = "ftpipautodeny=\"no\"\nhostname=\"nas\"\n";
    WriteFile(kDeny, deny);
    WriteFile(kInfo, info);
    LockHolder holder("lock_orvainfo", LOCK_EX);
    SleepSwitch(true, true);
    EXPECT_EQ(UpdateConvertFTPBlockIP(), -1);
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(ReadFile(kDeny), deny);
}

TEST(StepFtpDeny, KeyAndListKeptWhereTheMoveFails)
{
    InstallServiceStandIns();
    const std::string deny = "ALL: 10.0.0.5\nALL: 10.0.0.7\n";
    const std::string settings = "autoblock_attempts=\"3\"\n";

    // The second address cannot be blocked: the FTP list stays whole, and
    // the failure is told.
    WriteFile(kDeny, deny);
    WriteFile(kInfo, settings);
    FaultAdd(FK_OP_RENAME, "/etc/orvaIPs.deny.*", 2);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateConvertFTPBlockIP(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kDeny), deny);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> ORVAAutoBlockIPAdd() failed!! szIP=[10.0.0.7], "
                                "orvaerr=[0x<any>]"));

    // The switch is not "yes": removed, the settings untouched.
    unlink(kList);
    WriteFile(kInfo, settings + "ftpipautodeny=\"no\"\n");
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(ReadFile(kInfo), settings);
    EXPECT_EQ(ReadFile(kDeny), "");

    // Nothing listed: the switch stays.
    WriteFile(kInfo, settings + "ftpipautodeny=\"yes\"\n");
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(ReadFile(kInfo), settings + "ftpipautodeny=\"yes\"\n");

    // The settings cannot be stored: the switch stays, -1, and so do the
    // FTP entries, by which the next run finds the move to finish.
    WriteFile(kDeny, deny);
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf.*", 1, EIO, 0);
    mark = SyslogMark();
    EXPECT_EQ(UpdateConvertFTPBlockIP(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), settings + "ftpipautodeny=\"yes\"\n");
    EXPECT_EQ(ReadFile(kDeny), deny);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to set autoblock config."));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateConvertFTPBlockIP, err: -1"));
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(ReadFile(kInfo), "autoblock_attempts=\"5\"\nautoblock_attempt_min=\"10\"\n");
    EXPECT_EQ(ReadFile(kDeny), "");
}

// The first block's event record makes the event log's settings file: a run
// whose record failed, or was cut before it, gets it made by the next run.
TEST(StepFtpDeny, BlockWithoutItsEventRecordIsMadeAgain)
{
    InstallServiceStandIns();
    const std::string deny = "ALL: 10.0.0.5\n";
    WriteFile(kDeny, deny);
    WriteFile(kInfo, "hostname=\"nas\"\n");
    unlink("/etc/orvalog.conf");
    FaultAdd(FK_OP_FLUSH, "/etc/orvalog.conf.*", 1, EIO);
    EXPECT_EQ(UpdateConvertFTPBlockIP(), -1);
    FaultClearAll();
    EXPECT_EQ(Blocked(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(kDeny), deny);
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(Blocked(), std::vector<std::string>{"10.0.0.5"});
    EXPECT_TRUE(FileExists("/etc/orvalog.conf"));
    EXPECT_EQ(ReadFile(kDeny), "");
}

// An old build's auto-block list still holds 8-byte IPv4 records when this
// row runs (the IPv6 row comes later): its blocked addresses stay.
TEST(StepFtpDeny, OldAutoBlockListKeepsItsAddresses)
{
    InstallServiceStandIns();
    const std::string oldList("\x01\x02\x03\x04\x0a\x00\x00\x01", 8);  // 10.0.0.1 at 0x01020304
    const std::string deny = "ALL: 10.0.0.5\n";
    WriteFile(kDeny, deny);
    WriteFile(kList, oldList, 0644);
    WriteFile(kInfo, "ftpipautodeny=\"yes\"\n");
    EXPECT_EQ(UpdateConvertFTPBlockIP(), 0);
    EXPECT_EQ(Blocked(), (std::vector<std::string>{"10.0.0.1", "10.0.0.5"}));
    EXPECT_EQ(ReadFile(kList).substr(0, 4), "\x01\x02\x03\x04");
    EXPECT_EQ(ReadFile(kDeny), "");
    // The IPv6 row finds the list in its form.
    const std::string converted = ReadFile(kList);
    EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
    EXPECT_EQ(ReadFile(kList), converted);

    // The list cannot take the current form: nothing moves, -1.
    WriteFile(kDeny, deny);
    WriteFile(kList, oldList, 0644);
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/etc/orvaIPs.deny.*", 1, EIO, 1);
    EXPECT_EQ(UpdateConvertFTPBlockIP(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kList), oldList);
    EXPECT_EQ(ReadFile(kDeny), deny);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to convert [/etc/orvaIPs.deny] before adding the FTP "
                                "blocked hosts."));
}
