/*
 * Checks the functions that read domain state: the joined domain or workgroup from smb.conf, the
 * SMB switch from orvainfo.conf, and whether a cached file or database is too old. Each test
 * writes its own input at the fixed system paths and then compares return value, outputs, error
 * code or log text. The lock test needs a second process that holds the settings lock while the
 * parent asks for the switch.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "account_test_util.h"
#include "orva/lock.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace accounttest;

TEST(WinQuery, GlobalSectionAnswers)
{
    struct Case {
        const char *szName;
        std::string global;
        int ret;
        const char *szOut;
        int fJoined;
        const char *szLog;
    } const cases[] = {
        {"ADS", "\tsecurity=ads\n\trealm=EXAMPLE.TEST\n\tworkgroup=EXAMPLE\n", 0, "EXAMPLE.TEST", 1, nullptr},
        {"NT4", "\tsecurity=domain\n\trealm=*\n\tworkgroup=NTDOM\n", 0, "NTDOM", 1, nullptr},
        {"workgroup", "\tsecurity=user\n\tworkgroup=WORKGROUP\n", 0, "WORKGROUP", 0, nullptr},
        {"ADS without realm", "\tsecurity=ads\n\tworkgroup=EXAMPLE\n", -1, "untouched", -7,
         "wini_query1:<digits> key [realm] not found or error!!"},
        {"no security", "\trealm=X\n\tworkgroup=EXAMPLE\n", -1, "untouched", -7,
         "wini_query1:<digits> key [security] not found or error!!"},
        {"workgroup missing", "\tsecurity=user\n", -1, "untouched", -7,
         "wini_query1:<digits> key [workgroup] not found or error!!"},
    };
    // The [homes] section follows in every file, so a reader that ran past [global] would answer
    // WRONG in the "workgroup missing" row, where a failure is expected.
    for (const Case &c : cases) {
        // Another section's keys never count.
        WriteFile("/usr/orva/etc/smb.conf", "[global]\n" + c.global + "[homes]\n\tworkgroup=WRONG\n\trealm=WRONG\n");
        WriteFile("/etc/orvainfo.conf", "runsamba=\"yes\"\n");
        char szOut[16] = "untouched";
        // -7 is no value the call gives, so finding it afterwards proves that a failed query wrote
        // nothing to its outputs.
        int fJoined = -7;
        int fRunSamba = -7;
        // The search below starts at this mark, so a message logged by an earlier case cannot
        // satisfy a later one.
        const size_t mark = SyslogMark();
        EXPECT_EQ(WINIQuery1(szOut, sizeof(szOut), &fJoined, &fRunSamba), c.ret) << c.szName;
        EXPECT_STREQ(szOut, c.szOut) << c.szName;
        EXPECT_EQ(fJoined, c.fJoined) << c.szName;
        EXPECT_EQ(fRunSamba, c.ret == 0 ? 1 : -7) << c.szName;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog)) << c.szName;
        }
    }
    // Cut to the buffer; the SMB switch is optional.
    WriteFile("/usr/orva/etc/smb.conf", "[global]\n\tsecurity=ads\n\trealm=AVERYLONGREALM.EXAMPLE.TEST\n");
    char szShort[8];
    int fJoined = 0;
    // Eight bytes hold seven characters and the terminator, so the realm is cut to "AVERYLO" and
    // the call still succeeds. The file names no workgroup, which security=ads does not need.
    EXPECT_EQ(WINIQuery1(szShort, sizeof(szShort), &fJoined, nullptr), 0);
    EXPECT_STREQ(szShort, "AVERYLO");
    // No file at all.
    ASSERT_EQ(unlink("/usr/orva/etc/smb.conf"), 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(WINIQuery1(szShort, sizeof(szShort), &fJoined, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "wini_query1:<digits> OLIBCFileGetSection failed [<any>]!!"));
    OLIBCErrSet(0);
    EXPECT_EQ(WINIQuery1(nullptr, 8, &fJoined, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(WinIsRunSamba, AnyCaseOfYes)
{
    struct Case {
        const char *szInfo;
        int ret;
    } const cases[] = {
        {"runsamba=\"yes\"\n", 1}, {"runsamba=\"YES\"\n", 1}, {"runsamba=\"Yes\"\n", 1},
        {"runsamba=\"no\"\n", 0},  {"runsamba=\"yess\"\n", 0}, {"hostname=\"a\"\n", 0},
    };
    // "yess" shows that the whole value is compared, not its start. A missing key and, after the
    // loop, a missing file both count as off.
    for (const Case &c : cases) {
        WriteFile("/etc/orvainfo.conf", c.szInfo);
        EXPECT_EQ(ORVAWinIsRunSamba(), c.ret) << c.szInfo;
    }
    unlink("/etc/orvainfo.conf");
    EXPECT_EQ(ORVAWinIsRunSamba(), 0);
}

// A writer holding the settings lock for longer than the 10-second wait.
TEST(WinIsRunSamba, BusyLockCountsAsOff)
{
    WriteFile("/etc/orvainfo.conf", "runsamba=\"yes\"\n");
    int rgPipe[2];
    ASSERT_EQ(pipe(rgPipe), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(rgPipe[0]);
        if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 0) != 0) {
            _exit(1);
        }
        (void)!write(rgPipe[1], "l", 1);
        pause();
        _exit(0);
    }
    // The parent must drop its own write end. If the child fails to get the lock it exits without
    // writing, and the read then returns 0 and fails the assertion instead of blocking for good.
    close(rgPipe[1]);
    char c = 0;
    ASSERT_EQ(read(rgPipe[0], &c, 1), 1);
    // The wait counts its 10 seconds in retries: skipping their sleeps keeps
    // the count without spending the time.
    SleepSwitch(true, true);
    EXPECT_EQ(ORVAWinIsRunSamba(), 0);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    EXPECT_GE(waitedMs, 9500u);
    EXPECT_LE(waitedMs, 10500u);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The child has been reaped, so its lock is gone. The unchanged file now answers 1, which
    // shows that the 0 above came from the lock.
    EXPECT_EQ(ORVAWinIsRunSamba(), 1);
}

TEST(WinIsFileStale, ThreeHundredSeconds)
{
    const char kPath[] = "/usr/orva/etc/private/domain_user";
    WriteFile(kPath, "EXAMPLE\\dom1:1\n");
    struct Case {
        long age;
        int ret;
    } const cases[] = {{0, 0}, {299, 0}, {301, 1}, {-100, 1}};  // 299: a second may pass
    for (const Case &c : cases) {
        // An age of -100 puts the file time 100 seconds ahead of the clock. That counts as stale,
        // so a time in the future cannot keep a file fresh.
        SetMTime(kPath, time(nullptr) - c.age);
        EXPECT_EQ(ORVAWinIsFileStale(kPath), c.ret) << c.age;
    }
    EXPECT_EQ(ORVAWinIsFileStale(nullptr), 1);
    EXPECT_EQ(ORVAWinIsFileStale("/usr/orva/etc/private/missing"), 1);
}

TEST(WinBdbIsNeedToRebuild, ExpireTime)
{
    OLIBBDB *pDb = OLIBCBdbOpen("/tmp/.db.user.name.2661", O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(ORVAWinBdbIsNeedToRebuild(pDb), 1);  // absent
    struct Case {
        long age;
        int ret;
    } const cases[] = {{0, 0}, {299, 0}, {301, 1}, {-100, 1}};
    for (const Case &c : cases) {
        const int32_t t = static_cast<int32_t>(time(nullptr) - c.age);
        ASSERT_EQ(OLIBCBdbNumberSet(pDb, "#ORVA@EXPIRE@TIME", 17, t), 0);
        EXPECT_EQ(ORVAWinBdbIsNeedToRebuild(pDb), c.ret) << c.age;
        void *pValue = nullptr;
        ASSERT_EQ(WINIBdbExpireTimeGet(pDb, &pValue), 0);
        const uint8_t *pb = static_cast<uint8_t *>(pValue);
        // The time is stored as four bytes, highest first, so it is put together by shifts and not
        // by a cast: bytes 0, 0, 1, 44 would give 300.
        EXPECT_EQ(static_cast<int32_t>((uint32_t(pb[0]) << 24) | (uint32_t(pb[1]) << 16) | (uint32_t(pb[2]) << 8) |
                                       pb[3]),
                  t);
        OLIBCBdbFree(pValue);
    }
    // A value that is not a 32-bit time: an error other than absence.
    ASSERT_EQ(OLIBCBdbSet(pDb, "#ORVA@EXPIRE@TIME", 17, "ab", 2), 0);
    // Only a missing or outdated time asks for a rebuild. The two-byte value is an error and gives
    // 0, whereas the missing key at the start gave 1.
    EXPECT_EQ(ORVAWinBdbIsNeedToRebuild(pDb), 0);
    void *pValue = nullptr;
    OLIBCErrSet(0);
    EXPECT_EQ(WINIBdbExpireTimeGet(pDb, &pValue), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    OLIBCBdbFree(pValue);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAWinBdbIsNeedToRebuild(nullptr), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(WINIBdbExpireTimeGet(nullptr, &pValue), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}
