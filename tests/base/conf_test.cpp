// The appliance settings file: OLIBCINFOSetKeyValue, OLIBCCodePageGet,
// OLIBCINFOMaxDisksGet, OLIBCINFOIsYes, OLIBCINFOSupportRaid.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>


#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

// Runs the settings calls against files the tests write themselves. Setting a key and getting the
// code page work on the live file under /etc, while the disk count and the yes/no lookup read the
// defaults copy under /etc.defaults; the RAID question goes through a helper program, replaced
// here by a fake. Setter cases compare the whole file afterwards and, where the lock should be
// free, have a second process try to take it. The bad-argument case needs a start without a lock
// directory left by an earlier test.
const char kConf[] = "/etc/orvainfo.conf";
const char kDefaults[] = "/etc.defaults/orvainfo.conf";
const char kInfoLock[] = "/tmp/lock/lock_orvainfo";

// Tries the lock from a forked child on a descriptor of its own, since flock locks belong to the
// open file and a fresh open competes with whoever still holds it. The file is opened without
// O_CREAT, so a lock file that does not exist also gives false.
bool OtherCanLock(const char *szPath)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(szPath, O_RDONLY);
        // LOCK_NB makes a held lock fail at once instead of hanging the test. Leaving by _exit
        // skips the test framework's exit handlers in the child, and the exit closes the
        // descriptor, which drops the lock again.
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(ConfInfoSet, WritesQuotedUnderTheLockAndLetsGo)
{
    WriteFile(kConf, "unique=\"orva_ppc853x_ds409\"\nmaxdisks=\"4\"\n");
    EXPECT_EQ(OLIBCINFOSetKeyValue("maxdisks", "5"), 0);
    EXPECT_EQ(OLIBCINFOSetKeyValue("codepage", "enu"), 0);
    // A known key is replaced in its place, with the lines around it kept; a new key is appended
    // at the end.
    EXPECT_EQ(ReadFile(kConf), "unique=\"orva_ppc853x_ds409\"\nmaxdisks=\"5\"\ncodepage=\"enu\"\n");
    EXPECT_TRUE(OtherCanLock(kInfoLock));
}

TEST(ConfInfoSet, BadArgumentsTouchNeitherLockNorFile)
{
    WriteFile(kConf, "a=\"1\"\n");
    struct Case {
        const char *szKey;
        const char *szValue;
    } const cases[] = {{nullptr, "v"}, {"a", nullptr}};
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCINFOSetKeyValue(c.szKey, c.szValue), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_STREQ(OLIBCErrGetFile(), "conf_info_set_key_value");
    }
    // Null arguments are turned down before the lock directory is even made.
    EXPECT_FALSE(FileExists("/tmp/lock"));
    // A line break would add keys of its own: refused.
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCINFOSetKeyValue("a", "2\"\nsupportraid=\"yes"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile(kConf), "a=\"1\"\n");
    // OtherCanLock needs an existing lock file, so unlike the null cases this refusal comes after
    // the lock file was made, and the lock must be free again.
    EXPECT_TRUE(OtherCanLock(kInfoLock));
}

TEST(ConfInfoSet, FailedWriteReleasesTheLock)
{
    WriteFile(kConf, "a=\"1\"\n");
    // The new text reaches the settings file by a rename, so failing that step with EIO must leave
    // the old contents whole.
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO);
    EXPECT_EQ(OLIBCINFOSetKeyValue("a", "2"), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kConf), "a=\"1\"\n");
    EXPECT_TRUE(OtherCanLock(kInfoLock));
}

TEST(ConfInfoSet, GivesUpAfterFiveSecondsOfAnotherHolder)
{
    WriteFile(kConf, "a=\"1\"\n");
    // The child below opens the lock file without O_CREAT, so this call has to come first.
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    int rgfd[2];
    ASSERT_EQ(pipe(rgfd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(kInfoLock, O_RDONLY);
        // The child reports over the pipe only after flock returns. The parent blocks in read
        // until then, so the set below cannot run before the lock is held.
        char ch = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        ssize_t cb = write(rgfd[1], &ch, 1);
        // Keeps the descriptor open, and with it the lock, until the parent kills the child.
        pause();
        _exit(cb == 1 ? 0 : 1);
    }
    char ch = 0;
    ASSERT_EQ(read(rgfd[0], &ch, 1), 1);
    ASSERT_EQ(ch, 'y');
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    SleepSwitch(true, true);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCINFOSetKeyValue("a", "2"), -1);
    double sec = static_cast<double>(SkippedMs()) / 1000;
    SleepSwitch(false);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The wait is counted from skipped sleeps, not the clock: at least the full five seconds, with
    // 1.5 seconds of slack for the retry steps.
    EXPECT_GE(sec, 5.0);
    EXPECT_LT(sec, 6.5);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_EQ(ReadFile(kConf), "a=\"1\"\n");
}

TEST(ConfCodePage, LanguageOfTheLiveFile)
{
    // Kinds 1 and 3 read codepage, kind 4 reads codepage_mediaservice, and neither key stands in
    // for the other. The number depends on the kind too: Traditional Chinese is 12 for kinds 1 and
    // 4 but 29 for kind 3.
    struct Case {
        const char *szContent;
        int kind;
        int ret;
        int id;
    } const cases[] = {
        {"codepage=\"cht\"\ncodepage_mediaservice=\"xyz\"\n", 1, 0, 12},
        {"codepage=\"xyz\"\ncodepage_mediaservice=\"cht\"\n", 4, 0, 12},
        {"codepage=\"CHT\"\n", 3, 0, 29},
        {"codepage=\"xyz\"\n", 1, -1, 99},
        {"codepage_mediaservice=\"cht\"\n", 1, -1, 99},
        {"codepage=\"\"\n", 1, -1, 99},
        {"codepage=\"chinese-traditional\"\n", 1, -1, 99},  // longer than 7
    };
    for (const Case &c : cases) {
        WriteFile(kConf, c.szContent);
        // 99 is a marker: a failed lookup must leave the caller's variable as it was.
        int id = 99;
        EXPECT_EQ(OLIBCCodePageGet(c.kind, &id), c.ret) << c.szContent;
        EXPECT_EQ(id, c.id) << c.szContent;
    }
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCCodePageGet(1, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_STREQ(OLIBCErrGetFile(), "conf_code_page_get");
}

TEST(ConfDefaults, MaxDisks)
{
    WriteFile(kDefaults, "maxdisks=\"12\"\n");
    EXPECT_EQ(OLIBCINFOMaxDisksGet(), 12);
    WriteFile(kDefaults, "maxdisks=\"four\"\n");
    EXPECT_EQ(OLIBCINFOMaxDisksGet(), 0);
    WriteFile(kDefaults, "other=\"1\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCINFOMaxDisksGet(), 0);
    EXPECT_TRUE(SyslogHas(mark, "conf_maxdisks_get:<digits> Failed to "
                                "OLIBCFileGetKeyValue(/etc.defaults/orvainfo.conf,maxdisks)"));
}

TEST(ConfDefaults, IsYes)
{
    // The whole value must be yes, in either letter case and with or without quotes, so "yess" is
    // a no.
    WriteFile(kDefaults, "a=\"YES\"\nb=\"no\"\nc=yes\nd=\"yess\"\ne=\"\"\n");
    // The live file does not count.
    WriteFile(kConf, "b=\"yes\"\n");
    struct Case {
        const char *szKey;
        int expect;
    } const cases[] = {{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 0}, {"missing", 0}, {nullptr, 0}};
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        EXPECT_EQ(OLIBCINFOIsYes(c.szKey), c.expect) << (c.szKey ? c.szKey : "null");
        // A missing key or a null one is a silent no, whereas OLIBCINFOMaxDisksGet logs a missing
        // key.
        EXPECT_TRUE(SyslogTextsSince(mark).empty());
    }
}

TEST(ConfDefaults, SupportRaid)
{
    struct Case {
        const char *szOut;
        // Just the start of the first output line decides: "yesterday" passes on its first three
        // letters, while "\nyes\n" fails because its first line is empty.
        int expect;
    } const cases[] = {{"yes\n", 1}, {"YES\n", 1}, {"yesterday\n", 1}, {"no\n", 0}, {"", 0}, {"\nyes\n", 0}};
    for (const Case &c : cases) {
        FakeProgram cfg;
        cfg.out = c.szOut;
        InstallFakeProgram("/bin/get_key_value", cfg);
        EXPECT_EQ(OLIBCINFOSupportRaid(), c.expect) << c.szOut;
    }
    std::vector<FakeCall> calls = FakeProgramCalls("/bin/get_key_value");
    ASSERT_EQ(calls.size(), 1u);  // each install starts a new log
    EXPECT_EQ(calls[0].argv,
              (std::vector<std::string>{"/bin/get_key_value", "/etc.defaults/orvainfo.conf", "supportraid"}));
    // Without the program: no.
    unlink("/bin/get_key_value");
    EXPECT_EQ(OLIBCINFOSupportRaid(), 0);
}
