/*
 * Tests the smaller calls around the backup service: hashing a password, recognising account
 * names, reading the on/off setting and running the start scripts. The hashing and name cases use
 * plain arguments, while the others write settings files, hold a lock from a second process or
 * install script recorders first. Error codes are set to a known value before a call, so that a
 * recorded code can be told from a leftover one.
 */
#include <crypt.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>


#include "netbkp_fixture.h"
#include "orva/error.h"
#include "orva/lock.h"
#include "orva/netbkp.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace netbkptest;

TEST(NetBkpCryptPass, DesCryptWithTheFixedSalt)
{
    // Published DES-crypt vectors: the library below is real DES crypt.
    EXPECT_STREQ(crypt("U*U*U*U*", "CC"), "CCNf8Sbh3HDfQ");
    EXPECT_STREQ(crypt("", "SD"), "SDbsugeBiC58A");

    char szOut[769];
    ASSERT_EQ(ORVANetBkpCryptPass("U*U*U*U*", szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "tkKhqPIzPirEg");
    // "tkwe" hashes as "tk".
    EXPECT_STREQ(szOut, crypt("U*U*U*U*", "tk"));
    ASSERT_EQ(ORVANetBkpCryptPass("password", szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "tktboY9RtThRY");

    // Four characters and the terminator fit. The buffer is filled with 'Z' first, so the zero
    // found in the last byte must have been written by the call, and a cut result still returns 0.
    char szSmall[5];
    memset(szSmall, 'Z', sizeof(szSmall));
    ASSERT_EQ(ORVANetBkpCryptPass("password", szSmall, sizeof(szSmall)), 0);
    EXPECT_EQ(std::string(szSmall, sizeof(szSmall)), std::string("tktb\0", 5));
}

TEST(NetBkpCryptPass, BadArgumentsRecordNothing)
{
    char szOut[16];
    // An arbitrary marker: finding it unchanged shows that refused arguments leave the last error
    // code alone.
    OLIBCErrSet(0x1234);
    EXPECT_EQ(ORVANetBkpCryptPass(nullptr, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(ORVANetBkpCryptPass("pw", nullptr, 16), -1);
    EXPECT_EQ(ORVANetBkpCryptPass("pw", szOut, -1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1234u);
}

// Names match in any case, "Admin" included, and null is answered with 0 like an unknown name.
TEST(NetBkpIsServerUser, Names)
{
    struct {
        const char *name;
        int expected;
    } cases[] = {{"RSYNC", 1}, {"root", 1}, {"admin", 1}, {"Admin", 1}, {"rsync2", 0}, {"", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(ORVANetBkpIsServerUser(c.name), c.expected) << (c.name != nullptr ? c.name : "(null)");
    }
}

TEST(NetBkpIsEnabled, RunNetBkpSetting)
{
    struct {
        const char *info;
        int expected;
    } cases[] = {
        {"runnetbkp=yes\n", 1}, {"runnetbkp=YES\n", 1}, {"runnetbkp=no\n", 0}, {"other=yes\n", 0},
    };
    for (const auto &c : cases) {
        WriteFile(kInfo, c.info);
        EXPECT_EQ(ORVANetBkpIsEnabled(), c.expected) << c.info;
    }
    // A missing file reads as switched off, the same as a missing line.
    unlink(kInfo);
    EXPECT_EQ(ORVANetBkpIsEnabled(), 0);
}

TEST(NetBkpIsEnabled, SettingsLockHeldElsewhere)
{
    WriteFile(kInfo, "runnetbkp=yes\n");
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // Opened without O_CREAT, so the lock file must already exist; if it doesn't, the child
        // exits and the test stops at the read below.
        int fd = open("/tmp/lock/lock_orvainfo", O_RDWR);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) {
            _exit(1);
        }
        char c = 'x';
        (void)!write(fds[1], &c, 1);
        // Keeps the lock held until the parent kills this process.
        pause();
        _exit(0);
    }
    // With this end closed, a child that exits early makes the read return 0 and the ASSERT fail,
    // instead of blocking for good.
    close(fds[1]);
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    SleepSwitch(true, true);
    int ret = ORVANetBkpIsEnabled();
    double sec = static_cast<double>(SkippedMs()) / 1000;
    SleepSwitch(false);
    kill(pid, SIGKILL);
    // The lock goes away with the process, so the child must be reaped before the last call
    // expects to get it.
    waitpid(pid, nullptr, 0);
    // The file says yes, but a reader that can't get the lock gives up after its retries and
    // answers 0.
    EXPECT_EQ(ret, 0);
    EXPECT_GE(sec, 2.9);
    EXPECT_LT(sec, 4.5);
    EXPECT_EQ(ORVANetBkpIsEnabled(), 1);
}

TEST(NetBkpService, Actions)
{
    using W = std::vector<std::string>;
    // S84 runs first, and its failure keeps the other two from running. S95 follows only when
    // supportssh is exactly "yes", and on a stop it gets "restart" instead of "stop". If
    // supportssh can't be read, the call fails with 0x0A00, but only after S84 and S85 have run.
    struct Case {
        const char *name;
        int action;
        const char *defaults;   // nullptr: no file
        int s84Exit;
        int s95Exit;
        int ret;
        uint32_t err;           // recorded code when it fails
        W s84, s85, s95;
    } cases[] = {
        {"other action", 3, "supportssh=yes\n", 0, 0, -1, 0x0D00, {}, {}, {}},
        {"stop, supportssh missing", 1, "model=x\n", 0, 0, -1, 0x0A00, {"stop"}, {"stop"}, {}},
        {"stop, no defaults file", 1, nullptr, 0, 0, -1, 0x0A00, {"stop"}, {"stop"}, {}},
        {"start with ssh", 2, "supportssh=yes\n", 0, 0, 0, 0, {"start"}, {"start"}, {"start"}},
        {"stop with ssh", 1, "supportssh=yes\n", 0, 0, 0, 0, {"stop"}, {"stop"}, {"restart"}},
        {"ssh off", 2, "supportssh=no\n", 0, 0, 0, 0, {"start"}, {"start"}, {}},
        {"ssh exactly yes", 2, "supportssh=YES\n", 0, 0, 0, 0, {"start"}, {"start"}, {}},
        {"rsync script fails", 1, "supportssh=yes\n", 1, 0, -1, 0, {"stop"}, {}, {}},
        {"ssh script fails", 2, "supportssh=yes\n", 0, 1, -1, 0, {"start"}, {"start"}, {"start"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The nullptr row needs the file to be absent, and the row before it wrote one.
        unlink(kDefaults);
        if (c.defaults != nullptr) {
            WriteFile(kDefaults, c.defaults);
        }
        FakeProgram cfg;
        cfg.exitCode = c.s84Exit;
        InstallFakeProgram(kS84, cfg);
        InstallFakeProgram(kS85);
        cfg.exitCode = c.s95Exit;
        InstallFakeProgram(kS95, cfg);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANetBkpService(c.action), c.ret);
        // A zero means the code is not checked: the script failures return -1 without an expected
        // code in the table.
        if (c.err != 0) {
            EXPECT_EQ(OLIBCErrGet(), c.err);
        }
        EXPECT_EQ(Words(kS84), c.s84);
        EXPECT_EQ(Words(kS85), c.s85);
        EXPECT_EQ(Words(kS95), c.s95);
    }
}

// Nothing is installed at the S84 path here. A script that can't be run must count as failed, so
// S85 is not called.
TEST(NetBkpService, ScriptThatCannotRun)
{
    WriteFile(kDefaults, "supportssh=yes\n");
    InstallFakeProgram(kS85);
    EXPECT_EQ(ORVANetBkpService(2), -1);
    EXPECT_TRUE(Words(kS85).empty());
}
