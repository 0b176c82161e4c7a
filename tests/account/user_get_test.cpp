/*
 * Looks users up by name and by uid, through the user database and through the system's name
 * service, and checks related queries for smb hashes, free account slots and expiry. Prepare
 * writes the account files and settings; the lookups then build or open the database themselves,
 * so no test handles it directly. Text turns a result into one line that can be compared with a
 * literal or with getent's output. The last tests replace database files during an open and start
 * several processes at once. Clock and TZ are process-wide, so tests that change them reset them
 * at the end.
 */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "account_test_util.h"
#include "orva/lock.h"
#include "sandbox/clock_harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace orvatest;
using namespace accounttest;

namespace {

// An empty home leaves the choice to the set-up: alice, given none, is later expected at
// /var/services/homes/alice.
AccountUser User(const std::string &name, uint32_t uid, uint32_t gid, const std::string &home = "")
{
    AccountUser u;
    u.name = name;
    u.uid = uid;
    u.gid = gid;
    u.home = home;
    u.description = "desc of " + name;
    u.shell = "/bin/sh";
    return u;
}

// bob and carl share uid 1027 on purpose, so lookups by uid have to choose between them.
std::vector<AccountUser> Users()
{
    // The harness writes root's line itself.
    return {User("alice", 1026, 100), User("bob", 1027, 101, "/home/bob"), User("carl", 1027, 102)};
}

void Prepare(const std::vector<AccountUser> &users = Users())
{
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    SetUpAccounts(users);
    // Appends to the settings already in the file, so it has to come after SetUpAccounts.
    WriteFile("/etc/orvainfo.conf", ReadFile("/etc/orvainfo.conf") + "codepage=\"enu\"\n", 0644);
    // Limits the name service to the local files, so getent and the NSS queries see the same users
    // as the database.
    WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
}

// Follows the field order of a passwd line but leaves out the password field. The record must not
// be null.
std::string Text(const ORVAUSER *p)
{
    return std::string(p->szName) + ":" + std::to_string(p->uid) + ":" + std::to_string(p->gid) + ":" +
           p->szDescription + ":" + p->szHome + ":" + p->szShell;
}

}  // namespace

TEST(UserGet, LocalFromCacheAndErrors)
{
    Prepare();
    ORVAUSER *pUser = nullptr;
    // The lookup ignores case, and the result carries the stored spelling "alice".
    ASSERT_EQ(ORVAUserGet("ALICE", &pUser), 0);
    EXPECT_EQ(Text(pUser), "alice:1026:100:desc of alice:/var/services/homes/alice:/bin/sh");
    ORVAUserFree(pUser);

    pUser = nullptr;
    EXPECT_EQ(ORVAUserGet("nobody-here", &pUser), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1D00);
    EXPECT_EQ(pUser, nullptr);

    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAUserGet(nullptr, &pUser), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
    EXPECT_EQ(ORVAUserGet("alice", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
    // The patterns must match the logged text letter for letter, including its spelling; <digits>
    // stands for a number that may vary.
    EXPECT_TRUE(SyslogHas(mark, "user_get:<digits> Invaild Argument (((void *)0) != szUserName)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "user_get:<digits> Invaild Argument (NULL != ppUser)=[0]"));

    // A name whose upper-cased key does not fit fails with its log line.
    const std::string longName(600, 'a');
    EXPECT_EQ(ORVAUserGet(longName.c_str(), &pUser), -1);
    EXPECT_TRUE(SyslogHas(mark, "user_get:<digits> OLIBCUnicodeUTF8StrUpper failed, str=aaaa<any>"));
}

TEST(UserGet, UGIDAndByUid)
{
    Prepare();
    uint32_t uid = 0;
    uint32_t gid = 0;
    ASSERT_EQ(ORVAUserGetUGID("bob", &uid, &gid), 0);
    EXPECT_EQ(uid, 1027u);
    EXPECT_EQ(gid, 101u);
    // A marker value: a null gid output is allowed and must leave this variable alone. Leaving out
    // both outputs is an argument error.
    gid = 7;
    ASSERT_EQ(ORVAUserGetUGID("alice", &uid, nullptr), 0);
    EXPECT_EQ(uid, 1026u);
    EXPECT_EQ(gid, 7u);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAUserGetUGID("alice", nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);

    // A shared uid gives the first stored user.
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserGetByUid(1027, &pUser), 0);
    EXPECT_STREQ(pUser->szName, "bob");
    ORVAUserFree(pUser);
    pUser = nullptr;
    pUser = nullptr;
    EXPECT_EQ(ORVAUserGetByUid(4242, &pUser), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1D00);
    EXPECT_EQ(ORVAUserGetByUid(0, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(SyslogHas(mark, "user_get_by_uid:<digits> Invaild Argument (((void *)0) != ppUser)=[0]"));
}

// Uses getent as an independent reader of the same files. For carl the lookup by uid yields bob on
// both sides, since 1027 belongs to bob first.
TEST(UserGet, AgreesWithGetent)
{
    Prepare();
    for (const AccountUser &u : Users()) {
        std::string byName;
        std::string byUid;
        ASSERT_EQ(RunProgram({"/usr/bin/getent", "passwd", u.name}, &byName), 0) << u.name;
        ASSERT_EQ(RunProgram({"/usr/bin/getent", "passwd", std::to_string(u.uid)}, &byUid), 0) << u.name;
        // getent prints name:x:uid:gid:gecos:home:shell.
        auto fields = [](std::string line) {
            std::vector<std::string> f;
            line = line.substr(0, line.find('\n'));
            size_t pos = 0;
            for (;;) {
                const size_t colon = line.find(':', pos);
                f.push_back(line.substr(pos, colon - pos));
                if (colon == std::string::npos) {
                    break;
                }
                pos = colon + 1;
            }
            return f;
        };
        const auto want = fields(byName);
        ASSERT_EQ(want.size(), 7u) << byName;
        ORVAUSER *pUser = nullptr;
        ASSERT_EQ(ORVAUserGet(u.name.c_str(), &pUser), 0);
        // want[1] is the password placeholder, which Text leaves out.
        EXPECT_EQ(Text(pUser), want[0] + ":" + want[2] + ":" + want[3] + ":" + want[4] + ":" + want[5] + ":" + want[6]);
        ORVAUserFree(pUser);
        pUser = nullptr;
        const auto wantUid = fields(byUid);
        ASSERT_EQ(wantUid.size(), 7u) << byUid;
        ASSERT_EQ(ORVAUserGetByUid(u.uid, &pUser), 0);
        EXPECT_EQ(Text(pUser), wantUid[0] + ":" + wantUid[2] + ":" + wantUid[3] + ":" + wantUid[4] + ":" + wantUid[5] +
                                   ":" + wantUid[6]);
        ORVAUserFree(pUser);
    }
}

TEST(UserGet, LockHeldElsewhereTimesOut)
{
    Prepare();
    // Holds the password lock exclusively, so the lookup cannot get it and has to give up with a
    // time-out instead of waiting forever.
    orvatest::LockHolder holder("lock_pw", LOCK_EX);
    ORVAUSER *pUser = nullptr;
    ExpectLockTimeOut([&] { return ORVAUserGet("alice", &pUser); });
    holder.Release();
    // Nothing of the failed request stays counted: an exclusive request,
    // refused while this process holds the lock shared, now succeeds.
    EXPECT_EQ(OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_EX | ORVA_LOCK_NB, 0), 0);
    EXPECT_EQ(OLIBCFileUnlock(ORVA_LOCK_PW), 0);
}

// Each hash is 32 characters, so a buffer needs 33 bytes with the NUL. A size of 32 is refused for
// either output with 0x0D00 instead of cutting the hash short.
TEST(UserGetSmbHash, FieldsAndSizes)
{
    Prepare();
    char szLM[33];
    char szNT[33];
    ASSERT_EQ(ORVAUserGetSmbHash("Alice", szLM, 33, szNT, 33), 0);
    EXPECT_STREQ(szLM, "NO PASSWORDXXXXXXXXXXXXXXXXXXXXX");
    EXPECT_STREQ(szNT, "8846F7EAEE8FB117AD06BDD830B7586C");
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAUserGetSmbHash("alice", szLM, 32, szNT, 33), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
    EXPECT_EQ(ORVAUserGetSmbHash("alice", szLM, 33, szNT, 32), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(SyslogHas(mark, "user_get_smb_hash:<digits> Invaild Argument (<any>)=[0]"));
    EXPECT_EQ(ORVAUserGetSmbHash("nobody", szLM, 33, szNT, 33), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1D00);
}

TEST(UserRemainNum, MaxAccountsMinusListed)
{
    Prepare();  // root, alice, bob, carl: 4 listed
    struct Case {
        const char *szLine;
        int ret;
    };
    // Four users are listed, so a maximum of 6 leaves 2. An empty value gives 0, while a file
    // without the setting gives -1.
    const Case cases[] = {
        {"maxaccounts=\"6\"\n", 2},
        {"maxaccounts=\"3\"\n", -1},
        {"maxaccounts=\n", 0},
        {"other=\"1\"\n", -1},
    };
    for (const Case &c : cases) {
        WriteFile("/etc.defaults/orvainfo.conf", c.szLine, 0644);
        EXPECT_EQ(ORVAUserRemainNum(), c.ret) << c.szLine;
    }
}

// An account stays valid through the whole of its expiry day in local time and expires at the next
// local midnight.
TEST(UserCheckExpired, DayBoundaries)
{
    Prepare();
    const char *szOldTZ = getenv("TZ");
    // Copied, because the pointer from getenv may no longer be valid once TZ is changed.
    const std::string oldTZ = szOldTZ != nullptr ? szOldTZ : "";
    // Day 20000 is 2024-10-04 (summer time in central Europe).
    const time_t end = (20000 + 1) * 86400LL;
    struct Case {
        const char *szTZFile;
        time_t now;
        int ret;
    };
    const Case cases[] = {
        {"UTC0\n", end - 1, 0},
        {"UTC0\n", end, 1},
        {"CET-1CEST,M3.5.0,M10.5.0/3\n", end - 7200 - 1, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3\n", end - 7200, 1},
    };
    for (const Case &c : cases) {
        WriteFile("/etc/TZ", c.szTZFile, 0644);
        SetWallClock(c.now);
        EXPECT_EQ(ORVAUserCheckExpired(20000), c.ret) << c.szTZFile << c.now;
    }
    // Day -1 stands for no expiry.
    EXPECT_EQ(ORVAUserCheckExpired(-1), 0);

    // Without its newline the file is refused and the zone stays.
    ASSERT_EQ(setenv("TZ", "UTC0", 1), 0);
    WriteFile("/etc/TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 0644);
    const size_t mark = SyslogMark();
    // One second before midnight UTC is already past midnight in central Europe. The answer 0
    // therefore shows that UTC was still in use.
    SetWallClock(end - 1);
    EXPECT_EQ(ORVAUserCheckExpired(20000), 0);
    EXPECT_TRUE(SyslogHas(mark, "user_check_expired:<digits> Failed to set environment variable: TZ"));
    EXPECT_STREQ(getenv("TZ"), "UTC0");
    SetWallClock(0);
    // An unset TZ and an empty one mean different things to the C library, so the variable is
    // removed if it was not set before. tzset then makes the library read it again.
    if (szOldTZ != nullptr) {
        setenv("TZ", oldTZ.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// The NSS queries return 1 for a user found and fill only the outputs that are not null. For an
// unknown user the query by name returns -1 and the one by uid returns 0.
TEST(UserInfoGetFromNss, OutputsGivenAndShadow)
{
    Prepare();
    uint32_t uid = 0;
    char szHome[64] = "untouched";
    ASSERT_EQ(ORVAUserInfoGetFromNssByName("bob", &uid, nullptr, nullptr, 0, szHome, sizeof(szHome), nullptr, 0,
                                           nullptr, nullptr),
              1);
    EXPECT_EQ(uid, 1027u);
    EXPECT_STREQ(szHome, "/home/bob");

    char szName[32] = "";
    uint32_t gid = 0;
    EXPECT_EQ(ORVAUserInfoGetFromNssByUid(1026, szName, sizeof(szName), &gid, nullptr, 0, nullptr, 0, nullptr, 0,
                                          nullptr, nullptr),
              1);
    EXPECT_STREQ(szName, "alice");
    EXPECT_EQ(gid, 100u);
    EXPECT_EQ(ORVAUserInfoGetFromNssByName("nobody", &uid, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                           nullptr),
              -1);
    EXPECT_EQ(ORVAUserInfoGetFromNssByUid(4242, szName, sizeof(szName), nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                                          nullptr, nullptr),
              0);

    // Shadow: last change day 20000, minimum 3, expiry 20500; now day 20001.
    WriteFile("/etc/shadow", "alice:$1$x$y:20000:3:99999:7::20500:\n", 0600);
    SetWallClock(20001LL * 86400 + 100);
    // Starts at a value the query does not return here, so the check shows that the output was
    // written.
    uint32_t fCannot = 9;
    int32_t expire = 0;
    EXPECT_EQ(ORVAUserInfoGetFromNssByName("alice", nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, &fCannot,
                                           &expire),
              1);
    EXPECT_EQ(fCannot, 1u);
    EXPECT_EQ(expire, 20500);
    SetWallClock(20003LL * 86400);
    EXPECT_EQ(ORVAUserInfoGetFromNssByUid(1026, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, &fCannot,
                                          &expire),
              1);
    EXPECT_EQ(fCannot, 0u);
    // No shadow entry: never expires as far as this query tells.
    EXPECT_EQ(ORVAUserInfoGetFromNssByName("bob", nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, &fCannot,
                                           &expire),
              1);
    EXPECT_EQ(expire, 100000);
    EXPECT_EQ(fCannot, 0u);
    SetWallClock(0);
}

// The live files are replaced whole by rename. A reader whose open of one
// meets another process's new file keeps and uses that file: taken for a
// planted one and removed, it would leave the other readers an incomplete
// set (their open fails, 0x0900).
TEST(UserGet, CacheRenamedInRightAfterTheOpenIsKept)
{
    Prepare();
    ORVAUSER *pUser = nullptr;
    // This first lookup builds the live set, so there is a file to copy and replace.
    ASSERT_EQ(ORVAUserGet("alice", &pUser), 0);
    ORVAUserFree(pUser);
    const std::string name = UserDBPath(ORVA_USERDB_BASE, 0);
    const std::string replacement = ReplacementPath("/tmp", "new.name");
    // Same contents and mode as the live file, so only the inode tells the two apart.
    WriteFile(replacement, ReadFile(name), FileMode(name));
    struct stat stNew;
    ASSERT_EQ(stat(replacement.c_str(), &stNew), 0);
    const size_t mark = SyslogMark();
    // Arranges for the copy to be renamed over the live file just after the next open of it,
    // between that open and any later check of the path.
    RenameAfterNextOpen(name, replacement);
    pUser = nullptr;
    ASSERT_EQ(ORVAUserGet("alice", &pUser), 0);
    EXPECT_EQ(pUser->uid, 1026u);
    ORVAUserFree(pUser);
    // The copy leaves its place only through the rename, so this shows that the race really took
    // place.
    EXPECT_FALSE(FileExists(replacement)) << "no rename came after the open";
    struct stat stLive;
    ASSERT_EQ(lstat(name.c_str(), &stLive), 0);
    EXPECT_EQ(stLive.st_ino, stNew.st_ino) << "the new file was removed and the set built again";
    EXPECT_EQ(SyslogTextsSince(mark), std::vector<std::string>{});
}

// Processes that open the user database for the first time at once all find
// the users: a cache that another process renamed into place between this
// one's open and its check of the path is opened again, never removed.
TEST(UserGet, FirstOpensAtOnceAllFindTheUser)
{
    Prepare();
    // The outcome depends on how the processes interleave, so the start is repeated twenty times,
    // each time without a live set.
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        RemoveLiveSet();
        // The pipe is a starting gate. The children block in read until the last write end is
        // closed, then all see end of file at about the same time.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> pids;
        for (int i = 0; i < 4; i++) {
            const pid_t pid = fork();
            if (pid == 0) {
                // A child must close its own copy of the write end, or the pipe would stay open
                // and no child would get past the read.
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);
                ORVAUSER *pUser = nullptr;
                const int rc = ORVAUserGet("alice", &pUser);
                // _exit keeps the child from running the parent's exit handlers and test
                // reporting. A failure exits with the error's second byte and bit 0x80 set, so it
                // cannot be 0: 0x0900 gives 0x89.
                _exit(rc == 0 && pUser != nullptr && pUser->uid == 1026
                          ? 0
                          : static_cast<int>((OLIBCErrGet() >> 8) & 0xff) | 0x80);
            }
            pids.push_back(pid);
        }
        close(go[0]);
        // Opens the gate, after the last child has been forked.
        close(go[1]);
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
}
