/*
 * Checks how link speed, duplex and MTU are read, and how a new MTU reaches the link and the
 * settings file. The link tests run in a private network namespace with three kinds of link: veth
 * reports a speed, ifb has no ethtool answer and a bridge reports unknown values. That difference
 * decides whether ORVANetSetMTUValue changes the link or just stores the setting. Waits are either
 * skipped and counted with SleepSwitch, or shown to be absent with a real clock. The last tests
 * cover the settings file alone, with its lock held elsewhere or its rename failing.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "net_harness.h"
#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace nettest;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the limits in the tests hold.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char kInfo[] = "/etc/orvainfo.conf";

}  // namespace

TEST(NetEthInfo, VethReportsItsLink)
{
    PrivateNetwork();
    AddVeth("eth0", 9000);
    // Duplex starts at 7, a value the link cannot report, so the 1 below must have been written by
    // the call.
    ORVAETHINFO info = {0, 7, 0};
    EXPECT_EQ(ORVANetGetEthInfo(&info, "eth0"), 0);
    EXPECT_EQ(info.speed, 10000);
    EXPECT_EQ(info.duplex, 1);
    EXPECT_EQ(info.mtu, 9000);
    EXPECT_EQ(ORVANetGetMTUSetting("eth0"), 9000);
}

TEST(NetEthInfo, DriverWithoutEthtoolKeepsSpeedAndDuplex)
{
    PrivateNetwork();
    AddNoEthtool("eth0", 1400);
    // 77 and 5 are markers: the call succeeds and fills in the MTU but must leave both fields as
    // the caller set them.
    ORVAETHINFO info = {77, 5, 0};
    EXPECT_EQ(ORVANetGetEthInfo(&info, "eth0"), 0);
    EXPECT_EQ(info.speed, 77);
    EXPECT_EQ(info.duplex, 5);
    EXPECT_EQ(info.mtu, 1400);
}

TEST(NetEthInfo, UnknownSpeedAndDuplex)
{
    PrivateNetwork();
    AddBridge("eth0", 1500);
    ORVAETHINFO info = {0, 0, 0};
    EXPECT_EQ(ORVANetGetEthInfo(&info, "eth0"), 0);
    // Unlike the link without ethtool, a bridge without ports does answer, and its unknown values
    // are stored as -1 over the caller's zeros.
    EXPECT_EQ(info.speed, -1);
    EXPECT_EQ(info.duplex, -1);
    EXPECT_EQ(info.mtu, 1500);
}

TEST(NetEthInfo, MissingInterfaceFailsWithoutReadingTheMtu)
{
    PrivateNetwork();
    ORVAETHINFO info = {1, 2, 3};
    EXPECT_EQ(ORVANetGetEthInfo(&info, "eth0"), -1);
    // The 3 set above is still there, so the call gave up before it wrote the MTU.
    EXPECT_EQ(info.mtu, 3);
    EXPECT_EQ(ORVANetGetMTUSetting("eth0"), -1);
}

TEST(NetEthInfo, NameLengths)
{
    PrivateNetwork();
    // The kernel keeps 15 characters of a 16-character name.
    AddNoEthtool("abcdefghijklmno", 1280);
    ORVAETHINFO info = {0, 0, 0};
    // The last letter is dropped, so this 16-character name reaches the link created above. One
    // more character is refused.
    EXPECT_EQ(ORVANetGetEthInfo(&info, "abcdefghijklmnop"), 0);
    EXPECT_EQ(info.mtu, 1280);

    // The error is cleared before each call, so the code that is checked cannot be left from an
    // earlier one.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetGetEthInfo(&info, "abcdefghijklmnopq"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetSetMTUEth("1500", "abcdefghijklmnopq"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(LinkMtu("abcdefghijklmno"), 1280);

    OLIBCErrSet(0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANetGetMTUSetting("abcdefghijklmnopq"), -1);
    // For a name that is too long this function only writes a log line and leaves the error at 0,
    // unlike the two calls above.
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_TRUE(SyslogHas(mark, "net_get_mtu_setting:<digits> interface name is too long"));
}

TEST(NetMtu, NullArguments)
{
    ORVAETHINFO info;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetSetMTUValue(nullptr, "eth0"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetSetMTUValue("1500", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetGetEthInfo(nullptr, "eth0"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetGetEthInfo(&info, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetGetMTUSetting(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetSetMTUEth(nullptr, "eth0"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetConfSetMTUValue("1500", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Refused arguments must not create the settings file either.
    EXPECT_FALSE(FileExists(kInfo));
}

TEST(NetMtu, GigabitLinkIsChangedAndWaitedFor)
{
    PrivateNetwork();
    // A veth reports speed 10000, so it passes the gigabit check and the link itself is changed.
    AddVeth("eth0", 9000);
    WriteFile(kInfo, "hostname=\"nas\"\neth0_mtu=\"9000\"\nsupportMTU=\"yes\"\n");
    // The wait for the link is recorded and skipped, not spent.
    SleepSwitch(true);
    EXPECT_EQ(ORVANetSetMTUValue("1500", "eth0"), 0);
    // The count is taken before the switch is turned off, while the skipped waits are still on
    // record.
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    EXPECT_GE(waitedMs, 5000u);
    EXPECT_EQ(LinkMtu("eth0"), 1500);
    // The value is replaced where it stands; the other keys and their order stay.
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\neth0_mtu=\"1500\"\nsupportMTU=\"yes\"\n");
}

TEST(NetMtu, LinkWithoutGigabitSpeedOnlyStoresTheSetting)
{
    PrivateNetwork();
    // Neither link reports a gigabit: ifb gives no speed and the bridge gives -1.
    AddNoEthtool("eth0", 1500);
    AddBridge("eth1", 1500);
    WriteFile(kInfo, "hostname=\"nas\"\n");
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ORVANetSetMTUValue("9000", "eth0"), 0);
    EXPECT_EQ(ORVANetSetMTUValue("8000", "eth1"), 0);
    // Sleeps are real in this test, so a total below five seconds shows that the wait for the link
    // was left out.
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(LinkMtu("eth0"), 1500);
    EXPECT_EQ(LinkMtu("eth1"), 1500);
    // Keys that were not in the file are added at its end.
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\neth0_mtu=\"9000\"\neth1_mtu=\"8000\"\n");
}

TEST(NetMtu, RefusedChangeStillWaitsAndStores)
{
    PrivateNetwork();
    AddVeth("eth0", 1500);
    size_t mark = SyslogMark();
    // The wait for the link is recorded and skipped, not spent.
    SleepSwitch(true);
    // No digits: the kernel is asked for 0 and refuses it.
    EXPECT_EQ(ORVANetSetMTUValue("jumbo", "eth0"), -1);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    EXPECT_GE(waitedMs, 5000u);
    EXPECT_TRUE(SyslogHas(mark, "net_set_mtu_value:<digits> Failed to ifconfig MTU Value(0x<any>)"));
    EXPECT_EQ(LinkMtu("eth0"), 1500);
    // The setting is written although the call returns -1, so a failed result does not mean an
    // unchanged file.
    EXPECT_EQ(ReadFile(kInfo), "eth0_mtu=\"jumbo\"\n");
}

TEST(NetMtu, UnreadableLinkStoresTheSettingAndFails)
{
    PrivateNetwork();
    size_t mark = SyslogMark();
    Clock::time_point start = Clock::now();
    // The namespace has no eth0, so its speed cannot be read. The call fails without waiting, yet
    // the setting is stored.
    EXPECT_EQ(ORVANetSetMTUValue("1500", "eth0"), -1);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_TRUE(SyslogHas(mark, "net_set_mtu_value:<digits> Can not get EthInfo(<any>)."));
    EXPECT_EQ(ReadFile(kInfo), "eth0_mtu=\"1500\"\n");
}

TEST(NetMtu, BusySettingsLockFailsAfterFiveSeconds)
{
    WriteFile(kInfo, "eth0_mtu=\"9000\"\n");
    MkdirP("/tmp/lock");
    int fd = open("/tmp/lock/lock_orvainfo", O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The child inherits the descriptor and takes the lock through it. The lock belongs to the
    // open file, so it lasts after the parent closes its copy and ends when the child is killed.
    pid_t pid = fork();
    if (pid == 0) {
        flock(fd, LOCK_EX);
        pause();
        _exit(0);
    }
    close(fd);
    // Wait until the child holds it.
    for (;;) {
        // Each try opens the file anew, because a lock only conflicts between separate opens. If
        // the try succeeds the child is not ready yet, and closing the descriptor gives the lock
        // back.
        int fdTry = open("/tmp/lock/lock_orvainfo", O_RDONLY);
        bool held = flock(fdTry, LOCK_EX | LOCK_NB) != 0;
        close(fdTry);
        if (held) {
            break;
        }
        usleep(1000);
    }
    size_t mark = SyslogMark();
    // The lock counts its 5 seconds in retries whose sleeps are skipped.
    SleepSwitch(true, true);
    EXPECT_EQ(ORVANetConfSetMTUValue("1500", "eth0"), -1);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    EXPECT_GE(waitedMs, 5000u);
    EXPECT_TRUE(SyslogHas(mark, "net_conf_set_mtu_value:<digits> Failed to lock orvainfo [0x0400 <any>:<digits>]"));
    EXPECT_EQ(ReadFile(kInfo), "eth0_mtu=\"9000\"\n");
    // Killing the child frees the lock, and waitpid then collects it so that no zombie remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(NetMtu, FailedRewriteIsReportedAndUnlocks)
{
    WriteFile(kInfo, "eth0_mtu=\"9000\"\n");
    size_t mark = SyslogMark();
    // The new contents are put in place by a rename. With that step failing, the old file must
    // remain whole.
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*");
    EXPECT_EQ(ORVANetConfSetMTUValue("1500", "eth0"), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "net_conf_set_mtu_value:<digits> Failed to set eth0 MTU config value[0x<any>]"));
    EXPECT_EQ(ReadFile(kInfo), "eth0_mtu=\"9000\"\n");
    // The lock was given back: another process takes it at once.
    int fd = open("/tmp/lock/lock_orvainfo", O_RDONLY);
    // A fresh open competes even with a lock this process still holds, so success means that the
    // failed call released it.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}
