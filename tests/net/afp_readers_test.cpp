// The AFP server's transports, running state and Time Machine share.
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "orva/afp.h"
#include "orva/error.h"
#include "orva/lock.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kAfpConf[] = "/usr/orva/etc/afpd.conf";
const char kAfpPid[] = "/var/run/afpd.pid";

pid_t DeadPid()
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

// The shared lock was given back: this process may take it exclusively.
bool AppleLockFree()
{
    if (OLIBCFileLock(ORVA_LOCK_APPLE | ORVA_LOCK_EX | ORVA_LOCK_NB, 0) != 0) {
        return false;
    }
    OLIBCFileUnlock(ORVA_LOCK_APPLE);
    return true;
}

}  // namespace

TEST(AfpQueryNetwork, TransportsOfTheFirstLine)
{
    struct Case {
        const char *szConf;
        int expected;
    } rgCases[] = {
        {"- -tcp -noddp\n", 1},
        {"- -notcp -ddp\n", 2},
        {"- -tcp -ddp\n", 3},
        {"-\t-tcp\t-ddp -uamlist uams_dhx.so", 3},
        {"  -   -TCP -ddp\n", 2},
        {"- -notcp -noddp\n- -tcp -ddp\n", 0},
        {"- -tcp\n", -1},
        {"\n- -tcp -ddp\n", -1},
        {"", -1},
    };
    for (const Case &c : rgCases) {
        WriteFile(kAfpConf, c.szConf);
        EXPECT_EQ(ORVAAFPQueryNetwork(), c.expected) << c.szConf;
        EXPECT_TRUE(AppleLockFree()) << c.szConf;
    }
}

TEST(AfpQueryNetwork, OnlyTheFirst255BytesOfTheLineCount)
{
    // The third word begins past the line buffer: the line has two words.
    WriteFile(kAfpConf, "- -tcp " + std::string(250, ' ') + "-ddp\n");
    EXPECT_EQ(ORVAAFPQueryNetwork(), -1);
    WriteFile(kAfpConf, "- -tcp " + std::string(240, ' ') + "-ddp\n");
    EXPECT_EQ(ORVAAFPQueryNetwork(), 3);
}

TEST(AfpQueryNetwork, NoFile)
{
    unlink(kAfpConf);
    EXPECT_EQ(ORVAAFPQueryNetwork(), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_TRUE(AppleLockFree());
}

TEST(AfpQueryNetwork, LockHeldElsewhere)
{
    WriteFile(kAfpConf, "- -tcp -ddp\n");
    LockHolder holder("lock_apple", LOCK_EX);
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    SleepSwitch(true, true);
    EXPECT_EQ(ORVAAFPQueryNetwork(), -1);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_GE(waitedMs, 4000u);
    holder.Release();
    EXPECT_EQ(ORVAAFPQueryNetwork(), 3);
}

TEST(AfpIsRunning, SwitchAndPidFile)
{
    const pid_t afpd = StartHupRecorder("afpd", kAfpPid);
    struct Case {
        const char *szInfo;
        bool fLive;
        int expected;
    } rgCases[] = {
        {"", true, 0},
        {"runafp=\"NO\"\n", true, 0},
        {"runafp=\"no\"\n", true, 0},
        {"runafp=\"yes\"\n", true, 1},
        {"runafp=\"yes\"\n", false, 0},
    };
    for (const Case &c : rgCases) {
        WriteFile("/etc/orvainfo.conf", c.szInfo);
        WriteFile(kAfpPid, std::to_string(c.fLive ? afpd : DeadPid()) + "\n");
        EXPECT_EQ(ORVAAFPIsRunning(), c.expected) << c.szInfo << " live " << c.fLive;
    }
    WriteFile("/etc/orvainfo.conf", "runafp=\"yes\"\n");
    unlink(kAfpPid);
    EXPECT_EQ(ORVAAFPIsRunning(), 0);
    EXPECT_TRUE(HupJournal().empty());  // asked, never signalled
    kill(afpd, SIGKILL);
    waitpid(afpd, nullptr, 0);
}

TEST(AfpTimeMachine, Get)
{
    char szBuf[492];
    WriteFile("/etc/orvainfo.conf", "runafp=\"yes\"\n");
    EXPECT_EQ(ORVAAFPGetTimeMachine(szBuf, sizeof(szBuf)), 0);
    WriteFile("/etc/orvainfo.conf", "time_machine_share=\"\"\n");
    EXPECT_EQ(ORVAAFPGetTimeMachine(szBuf, sizeof(szBuf)), 0);

    WriteFile("/etc/orvainfo.conf", "time_machine_share=\"Backup\"\ntime_machine_share_map=\"Backup\"\n");
    EXPECT_EQ(ORVAAFPGetTimeMachine(szBuf, sizeof(szBuf)), 1);
    EXPECT_STREQ(szBuf, "Backup");
    char szExact[7] = "xxxxxx";
    EXPECT_EQ(ORVAAFPGetTimeMachine(szExact, sizeof(szExact)), 1);
    EXPECT_STREQ(szExact, "Backup");

    // A cut name would be another share's: refused, the buffer untouched.
    char szSmall[6] = "xxxxx";
    EXPECT_EQ(ORVAAFPGetTimeMachine(szSmall, sizeof(szSmall)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_STREQ(szSmall, "xxxxx");
}

TEST(AfpTimeMachine, BadArgumentsAndUnreadableSettings)
{
    char szBuf[16];
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAAFPGetTimeMachine(nullptr, 16), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAAFPGetTimeMachine(szBuf, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "afp_get_time_machine:<digits> bad parameters"));

    unlink("/etc/orvainfo.conf");
    mark = SyslogMark();
    EXPECT_EQ(ORVAAFPGetTimeMachine(szBuf, sizeof(szBuf)), -1);
    EXPECT_TRUE(SyslogHas(mark, "afp_get_time_machine:<digits> Failed to OLIBCFileGetKeyValue "
                                "'time_machine_share', errno=0x<any>"));
}
