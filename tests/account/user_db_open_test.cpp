#include <db_185.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "account_test_util.h"
#include "sandbox/after_call_harness.h"

using namespace orvatest;
using namespace accounttest;

namespace {

const mode_t kModes[6] = {0644, 0644, 0600, 0600, 0644, 0644};

// The source whose modification time each file holds as its sync time.
const char *const kSyncSources[6] = {"/etc/passwd", "/etc/orvauser.conf",
                                     "/etc/shadow", "/usr/orva/etc/private/smbpasswd",
                                     "/etc/passwd", "/etc/orvaappprivilege.conf"};

// What a build of this database leaves while it runs.
constexpr const char *kBuildDirs = "/tmp/.db.user.tmp*";

// Every record of the six live files.
std::vector<std::multimap<std::string, std::string>> LiveRecords()
{
    std::vector<std::multimap<std::string, std::string>> all;
    for (int i = 0; i < 6; i++) {
        all.push_back(ReadCacheRecords(UserDBPath(ORVA_USERDB_BASE, i), IsDup(i)));
    }
    return all;
}

const DBCalls<ORVAUSERDB> kUserDB = {6,
                                     ORVAUserDBOpen,
                                     ORVAUserDBCheckAndRebuild,
                                     ORVAUserDBClose,
                                     LiveInodes,
                                     [](ORVAUSERDB *pDb, int i) { return Slot(pDb, i); },
                                     IsDup};

}  // namespace

TEST(UserDBOpen, FirstOpenBuildsSixFilesSecondFindsThemCurrent)
{
    SetUpAccounts();
    for (mode_t mask : {mode_t(0), mode_t(077)}) {
        RemoveLiveSet();
        const mode_t old = umask(mask);
        ORVAUSERDB *pDb = ORVAUserDBOpen();
        umask(old);
        ASSERT_NE(pDb, nullptr);
        for (int i = 0; i < 6; i++) {
            const std::string path = UserDBPath(ORVA_USERDB_BASE, i);
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
            EXPECT_EQ(st.st_mode & 07777, kModes[i]) << path << " umask " << mask;
            EXPECT_EQ(st.st_uid, 0u) << path;
            EXPECT_GE(st.st_size, 8192) << path;
            EXPECT_EQ(OLIBCBdbDeprecatedGet(Slot(pDb, i)), 0) << path;
            EXPECT_EQ(OLIBCBdbIsNeedToRebuild(Slot(pDb, i), static_cast<int32_t>(MTimeOf(kSyncSources[i]))), 0) << path;
        }
        ORVAUserDBClose(pDb);
    }
    // Nearly empty: meta page and root page.
    EXPECT_EQ(FileSizeOf(UserDBPath(ORVA_USERDB_BASE, 5)), 8192);

    const std::vector<ino_t> inodes = LiveInodes();
    std::vector<time_t> mtimes;
    for (int i = 0; i < 6; i++) {
        mtimes.push_back(MTimeOf(UserDBPath(ORVA_USERDB_BASE, i)));
    }
    sleep(1);
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pDb), 0);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(LiveInodes(), inodes);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(MTimeOf(UserDBPath(ORVA_USERDB_BASE, i)), mtimes[i]) << i;
    }
    EXPECT_TRUE(BuildDirsLeft(kBuildDirs).empty());
}

TEST(UserDBOpen, WhatTriggersARebuild)
{
    const std::vector<RebuildCase> cases = {
        {"a file of 8191 bytes", [] { ASSERT_EQ(truncate(UserDBPath(ORVA_USERDB_BASE, 5).c_str(), 8191), 0); }, 1},
        {"a file of 8192 bytes", [] { ASSERT_EQ(FileSizeOf(UserDBPath(ORVA_USERDB_BASE, 5)), 8192); }, 0},
        {"/etc/passwd touched", [] { SetMTime("/etc/passwd", kT0 + 100); }, 1},
        {"/etc/shadow touched", [] { SetMTime("/etc/shadow", kT0 + 100); }, 1},
        {"/etc/orvauser.conf touched", [] { SetMTime("/etc/orvauser.conf", kT0 + 100); }, 1},
        {"privileges touched", [] { SetMTime("/etc/orvaappprivilege.conf", kT0 + 100); }, 1},
        {"smbpasswd alone touched", [] { SetMTime("/usr/orva/etc/private/smbpasswd", kT0 + 100); }, 0},
        // Rewritten in the second its time was stamped: after the file that
        // holds the stamp was written, or before.
        {"privileges rewritten in the stamped second",
         [] {
             const time_t t = MTimeOf("/etc/orvaappprivilege.conf");
             SetMTime(UserDBPath(ORVA_USERDB_BASE, 5), t, 100);
             SetMTime("/etc/orvaappprivilege.conf", t, 100);
         },
         1},
        {"privileges written in the stamped second before the cache",
         [] {
             const time_t t = MTimeOf("/etc/orvaappprivilege.conf");
             SetMTime(UserDBPath(ORVA_USERDB_BASE, 5), t, 200);
             SetMTime("/etc/orvaappprivilege.conf", t, 100);
         },
         0},
        {"a live file missing", [] { unlink(UserDBPath(ORVA_USERDB_BASE, 4).c_str()); }, 1},
    };
    ExpectRebuilds(
        kUserDB,
        [] {
            SetUpAccounts();
            RemoveLiveSet();
        },
        cases);
}

// A source rewritten in the second of its stamp, after the build read it
// and before the build stamped it: the cache holds the old text, so the next
// check rebuilds, and a dump then keeps the new text.
TEST(UserDBOpen, SourceRewrittenWhileTheBuildReadsCountsAsChanged)
{
    AccountUser carol;
    carol.name = "carol";
    carol.uid = 1028;
    AccountUser alice = StdUsers()[0];
    alice.apps = {"ORVA.FTP"};
    const struct {
        const char *szSource;
        std::string added;
        const char *szKept;  // what the dump writes of it
    } rgCases[] = {
        {"/etc/passwd", PasswdLine(carol) + "\n", "\ncarol:x:1028:"},
        {"/etc/orvaappprivilege.conf", AppPrivilegeLine(alice) + "\n", "ALICE:ORVA.FTP\n"},
    };
    for (const auto &c : rgCases) {
        SetUpAccounts();
        RemoveLiveSet();
        EarlyInASecond();
        // Written now: the build's stamp is of this second.
        const std::string text = ReadFile(c.szSource);
        WriteFile(c.szSource, text, 0644);
        RewriteAfterCall("close", c.szSource, 1, c.szSource, text + c.added);
        ORVAUSERDB *pDb = ORVAUserDBOpen();
        ASSERT_NE(pDb, nullptr);
        ASSERT_TRUE(AfterCallActed()) << c.szSource;
        EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pDb), 1) << c.szSource;
        EXPECT_EQ(ORVAUserDBDump(pDb), 0) << c.szSource;
        ORVAUserDBClose(pDb);
        EXPECT_NE(ReadFile(c.szSource).find(c.szKept), std::string::npos) << ReadFile(c.szSource);
    }
}

TEST(UserDBOpen, MissingShadowFailsTheCheckButTheOldHandleIsGiven)
{
    SetUpAccounts();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    const std::vector<ino_t> before = LiveInodes();
    ASSERT_EQ(unlink("/etc/shadow"), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pDb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    ORVAUserDBClose(pDb);

    pDb = ORVAUserDBOpen();
    EXPECT_NE(pDb, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(LiveInodes(), before);

    // Without a live set there is nothing to hand out.
    RemoveLiveSet();
    EXPECT_EQ(ORVAUserDBOpen(), nullptr);
    EXPECT_TRUE(BuildDirsLeft(kBuildDirs).empty());
}

TEST(UserDBOpen, LiveBaseWithAMissingFileIsNotFilledInPlace)
{
    SetUpAccounts();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(unlink(UserDBPath(ORVA_USERDB_BASE, 2).c_str()), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserDBOpenFile(&pDb, ORVA_USERDB_BASE), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_FALSE(FileExists(UserDBPath(ORVA_USERDB_BASE, 2)));
    EXPECT_NE(pDb, nullptr);  // the caller's handle stays
    ORVAUserDBClose(pDb);
}

TEST(UserDBOpen, HolderOfReplacedFilesReopensWithoutRebuilding)
{
    SetUpAccounts();
    ExpectHolderOfReplacedFilesReopens(kUserDB, [] { SetMTime("/etc/passwd", kT0 + 100); });
}

TEST(UserDBOpen, PlantedCachesAndLinksAreReplaced)
{
    SetUpAccounts();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    const auto records = LiveRecords();

    // A cache that another user owns is not trusted.
    const std::string name = UserDBPath(ORVA_USERDB_BASE, 0);
    ASSERT_EQ(chown(name.c_str(), 1000, 100), 0);
    // A link at a live path: removed, its target untouched.
    const std::string shadow = UserDBPath(ORVA_USERDB_BASE, 2);
    WriteFile("/tmp/target", "root:x:0:0::/root:/bin/sh\n", 0644);
    ASSERT_EQ(unlink(shadow.c_str()), 0);
    ASSERT_EQ(symlink("/tmp/target", shadow.c_str()), 0);

    pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(lstat(shadow.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile("/tmp/target"), "root:x:0:0::/root:/bin/sh\n");
    EXPECT_EQ(LiveRecords(), records);
}

TEST(UserDBOpen, FailedRenameLeavesNoLiveSet)
{
    SetUpAccounts();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    const auto records = LiveRecords();

    const size_t mark = SyslogMark();
    // The engine renames "__db." files of its own while it creates them.
    const int fault = FaultAdd(FK_OP_RENAME, "/tmp/.db.user.tmp.*/.db.user.shadow.2661", 1, EIO);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserDBRebuild(), -1);
    EXPECT_EQ(FaultHits(fault), 1u);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x2800u);
    EXPECT_TRUE(SyslogHas(mark,
                          "user_db_rebuild:<digits> rename(/tmp/.db.user.tmp.<any>/.db.user.shadow.2661, "
                          "/tmp/.db.user.shadow.2661) = (5)/Input/output error"));
    EXPECT_EQ(LiveInodes(), std::vector<ino_t>(6, 0));
    EXPECT_TRUE(BuildDirsLeft(kBuildDirs).empty());

    pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(LiveRecords(), records);
}

// Rebuilds killed at any moment while the sources change: the next open
// always gives what a fresh build gives.
TEST(UserDBOpen, KilledRebuildsNeverLeaveASetThatCountsCurrent)
{
    SetUpAccounts();
    std::mt19937 rng(27);
    std::vector<AccountUser> users = StdUsers();
    for (int round = 0; round < 10; round++) {
        pid_t pid = fork();
        if (pid == 0) {
            for (;;) {
                ORVAUserDBRebuild();
            }
        }
        // One to three changes of passwd and shadow while it runs.
        const int nChanges = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int change = 0; change < nChanges; change++) {
            usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(rng));
            AccountUser u;
            u.name = "user" + std::to_string(round) + "_" + std::to_string(change);
            u.uid = 2000 + static_cast<uint32_t>(round * 3 + change);
            users.push_back(u);
            std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
            std::string shadow = "root:*:20000:0:99999:7:::\n";
            for (const AccountUser &user : users) {
                passwd += PasswdLine(user) + "\n";
                shadow += ShadowLine(user) + "\n";
            }
            WriteFile("/etc/passwd", passwd, 0644);
            WriteFile("/etc/shadow", shadow, 0600);
            const time_t t = kT0 + 100 * round + 10 * change + 10;
            SetMTime("/etc/passwd", t);
            SetMTime("/etc/shadow", t + 1);
        }
        // Soon after the last change: the last rebuild to finish may have
        // read the sources before it.
        usleep(std::uniform_int_distribution<useconds_t>(0, 8000)(rng));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        ORVAUSERDB *pDb = ORVAUserDBOpen();
        ASSERT_NE(pDb, nullptr) << round;
        ORVAUserDBClose(pDb);
        const auto afterKill = LiveRecords();
        RemoveLiveSet();
        pDb = ORVAUserDBOpen();
        ASSERT_NE(pDb, nullptr);
        ORVAUserDBClose(pDb);
        ASSERT_EQ(afterKill, LiveRecords()) << "round " << round;
    }
}

// The sync times are taken before the sources are read: a source changed
// while the build runs (here by the event tool that a failed domain part
// runs) is rebuilt at the next check instead of counting current.
TEST(UserDBOpen, SourceChangedDuringTheBuildIsRebuiltNext)
{
    SetUpAccounts();
    DomainSettings member;
    WriteDomainSettings(member);  // a member, but no domain list yet
    FakeProgram tool;
    tool.script = "echo 'late:x:3000:100::/home/late:/bin/sh' >> /etc/passwd; touch -d @1700000500 /etc/passwd";
    InstallFakeProgram("/usr/orva/bin/orvalogset1", tool);

    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    ASSERT_EQ(FakeProgramCalls("/usr/orva/bin/orvalogset1").size(), 1u);
    EXPECT_EQ(ReadCacheRecords(UserDBPath(ORVA_USERDB_BASE, 0), false).count(Z("LATE")), 0u);

    pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(ReadCacheRecords(UserDBPath(ORVA_USERDB_BASE, 0), false).count(Z("LATE")), 1u);
}

TEST(UserDBOpen, ArgumentChecks)
{
    ORVAUSERDB *pDb = nullptr;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(nullptr), -1);
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pDb), -1);
    EXPECT_EQ(ORVAUserDBOpenFile(nullptr, ORVA_USERDB_BASE), -1);
    EXPECT_EQ(ORVAUserDBOpenFile(&pDb, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVAUserDBClose(nullptr);
}

// A holder whose files were replaced, when the live set is meanwhile
// incomplete (a rebuild stopped part-way), rebuilds instead of failing to
// reopen.
TEST(UserDBOpen, HolderOfReplacedFilesFindsAnIncompleteSet)
{
    SetUpAccounts();
    ORVAUSERDB *pHeld = ORVAUserDBOpen();
    ASSERT_NE(pHeld, nullptr);
    ASSERT_EQ(ORVAUserDBRebuild(), 0);  // replaces the held files
    ASSERT_EQ(unlink(UserDBPath(ORVA_USERDB_BASE, 3).c_str()), 0);
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pHeld), 1);
    const std::vector<ino_t> live = LiveInodes();
    EXPECT_EQ(std::count(live.begin(), live.end(), ino_t(0)), 0);
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pHeld), 0);
    ORVAUserDBClose(pHeld);
}

// Live files left with other modes: the open only ever narrows them to the
// file's own mode (password hashes 0600), never widens one.
TEST(UserDBOpen, LeftoverModesAreNarrowedNeverWidened)
{
    SetUpAccounts();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    const mode_t rgBefore[6] = {0666, 0600, 0644, 0666, 0640, 0600};
    const mode_t rgAfter[6] = {0644, 0600, 0600, 0600, 0640, 0600};
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(chmod(UserDBPath(ORVA_USERDB_BASE, i).c_str(), rgBefore[i]), 0);
    }
    const std::vector<ino_t> before = LiveInodes();
    pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(LiveInodes(), before);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(FileMode(UserDBPath(ORVA_USERDB_BASE, i)), rgAfter[i]) << kUserDBSuffixes[i];
    }
}

TEST(UserDBOpen, FailedBuildLeavesNoBuildFiles)
{
    SetUpAccounts();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    const std::vector<ino_t> inodes = LiveInodes();
    // A full disk while the build writes: the engine's own temporary files
    // of the failed create ("__db.<name>") stay in the build directory.
    const int fault = FaultAdd(FK_OP_WRITE, "/tmp/.db.user.tmp*", 1, ENOSPC, 0);
    EXPECT_EQ(ORVAUserDBRebuild(), -1);
    EXPECT_GE(FaultHits(fault), 1u);
    FaultClearAll();
    EXPECT_EQ(BuildDirsLeft(kBuildDirs), std::vector<std::string>());
    EXPECT_EQ(LiveInodes(), inodes);
}
