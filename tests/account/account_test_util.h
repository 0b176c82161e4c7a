// Shared set-up of the user database tests.
#ifndef ORVA_ACCOUNT_TEST_UTIL_H
#define ORVA_ACCOUNT_TEST_UTIL_H

#include <db_185.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orva/account.h"
#include "orva/error.h"
#include "sandbox/account_harness.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

namespace accounttest {

constexpr time_t kT0 = 1700000000;

inline std::vector<orvatest::AccountUser> StdUsers()
{
    orvatest::AccountUser alice;
    alice.name = "alice";
    alice.uid = 1026;
    alice.description = "Alice: admin";
    alice.mail = "alice@example.test";
    alice.apps = {"ACME.Photo", "media:server"};
    orvatest::AccountUser bob;
    bob.name = "bob";
    bob.uid = 1027;
    return {alice, bob};
}

// Account files of StdUsers() (or the given ones) with known times, a
// workgroup member's settings, the event tool's stand-in.
inline void SetUpAccounts(const std::vector<orvatest::AccountUser> &users = StdUsers(), long long uidIndex = -1)
{
    orvatest::WriteAccountFiles(users, uidIndex);
    orvatest::SetAccountTimes(kT0);
    orvatest::DomainSettings settings;
    settings.security = "user";
    orvatest::WriteDomainSettings(settings);
    orvatest::InstallFakeProgram("/usr/orva/bin/orvalogset1");
}

inline off_t FileSizeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline ino_t InodeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The inodes of the six live files (0 for a missing one).
inline std::vector<ino_t> LiveInodes()
{
    std::vector<ino_t> inodes;
    for (int i = 0; i < 6; i++) {
        inodes.push_back(InodeOf(orvatest::UserDBPath(ORVA_USERDB_BASE, i)));
    }
    return inodes;
}

inline void RemoveLiveSet()
{
    for (int i = 0; i < 6; i++) {
        unlink(orvatest::UserDBPath(ORVA_USERDB_BASE, i).c_str());
    }
}

// What a handle holds in each of the six slots, in the order of the files.
inline OLIBBDB *Slot(ORVAUSERDB *pDb, int i)
{
    OLIBBDB *rg[6] = {pDb->pPWDName, pDb->pPWDOrvaser, pDb->pPWDShadow, pDb->pPWDSMB, pDb->pPWDUID, pDb->pAppPrivilege};
    return rg[i];
}

inline bool IsDup(int i)
{
    return i == 4;
}

// The build folders a database build left, by pattern ("/tmp/.db.user.tmp*",
// "/tmp/.db.group.tmp*").
inline std::vector<std::string> BuildDirsLeft(const char *szPattern)
{
    glob_t g;
    std::vector<std::string> dirs;
    if (glob(szPattern, 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) {
            dirs.emplace_back(g.gl_pathv[i]);
        }
        globfree(&g);
    }
    return dirs;
}

// "#ORVA@DEPRECATED" of the file a handle holds, by a fresh open of its
// descriptor: the handle's own page cache may hold an older page.
inline int FreshMark(OLIBBDB *pHeld, bool fDup)
{
    const std::string path = "/proc/self/fd/" + std::to_string(pHeld->db->fd(pHeld->db));
    BTREEINFO info;
    memset(&info, 0, sizeof(info));
    info.flags = fDup ? R_DUP : 0;
    OLIBBDB fresh = {dbopen(path.c_str(), O_RDONLY, 0, DB_BTREE, &info), OLIB_BDB_CURSOR_NEXT};
    if (fresh.db == nullptr) {
        ADD_FAILURE() << "dbopen " << path << ": " << strerror(errno);
        return -2;
    }
    const int mark = OLIBCBdbDeprecatedGet(&fresh);
    fresh.db->close(fresh.db);
    return mark;
}

// A lookup while another process holds its lock exclusively: call fails
// with 0x0400 after the lock's five seconds of retries. The sleep switch
// skips their sleeps and adds them up, so the case checks the wait without
// spending it.
inline void ExpectLockTimeOut(const std::function<int()> &call)
{
    orvatest::SleepSwitch(true, true);
    EXPECT_EQ(call(), -1);
    const double sec = static_cast<double>(orvatest::SkippedMs()) / 1000;
    orvatest::SleepSwitch(false);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_GE(sec, 4.5);
    EXPECT_LT(sec, 8.0);
}

// The calls of one of the databases (users: six files, groups: three), for
// the cases both pass.
template <typename DB> struct DBCalls {
    int cFiles;
    std::function<DB *()> open;
    std::function<int(DB **)> checkAndRebuild;
    std::function<void(DB *)> close;
    std::function<std::vector<ino_t>()> liveInodes;
    std::function<OLIBBDB *(DB *, int)> slot;
    std::function<bool(int)> isDup;
};

// A change to a source or a live file, and what the next check answers.
struct RebuildCase {
    const char *szName;
    std::function<void()> change;
    int checkResult;
};

// Each change on a database laid afresh by setUp: the check answers as the
// case says; after a rebuild (1) every live file is new and the handle holds
// it, otherwise every live file stays.
template <typename DB>
void ExpectRebuilds(const DBCalls<DB> &db, const std::function<void()> &setUp, const std::vector<RebuildCase> &cases)
{
    for (const RebuildCase &c : cases) {
        setUp();
        DB *pDb = db.open();
        ASSERT_NE(pDb, nullptr);
        const std::vector<ino_t> before = db.liveInodes();
        c.change();
        EXPECT_EQ(db.checkAndRebuild(&pDb), c.checkResult) << c.szName;
        const std::vector<ino_t> after = db.liveInodes();
        for (int i = 0; i < db.cFiles; i++) {
            if (c.checkResult == 1) {
                EXPECT_NE(after[i], before[i]) << c.szName << " file " << i;
                // The handle now holds the new files.
                struct stat st;
                ASSERT_EQ(fstat(db.slot(pDb, i)->db->fd(db.slot(pDb, i)->db), &st), 0);
                EXPECT_EQ(st.st_ino, after[i]) << c.szName;
            } else {
                EXPECT_EQ(after[i], before[i]) << c.szName << " file " << i;
            }
        }
        db.close(pDb);
    }
}

// Another process rebuilds (its sources touched by touch) while this one
// holds the old files: the old files carry the mark, and this holder's next
// check reopens without rebuilding and holds unmarked files.
template <typename DB>
void ExpectHolderOfReplacedFilesReopens(const DBCalls<DB> &db, const std::function<void()> &touch)
{
    DB *pHeld = db.open();
    ASSERT_NE(pHeld, nullptr);
    touch();
    const pid_t pid = fork();
    if (pid == 0) {
        DB *pDb = db.open();
        // Leave without closing: the mark must be on disk already.
        _exit(pDb != nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<ino_t> rebuilt = db.liveInodes();
    for (int i = 0; i < db.cFiles; i++) {
        EXPECT_EQ(FreshMark(db.slot(pHeld, i), db.isDup(i)), 1) << i;
    }
    EXPECT_EQ(db.checkAndRebuild(&pHeld), 1);
    EXPECT_EQ(db.liveInodes(), rebuilt);  // no second rebuild
    for (int i = 0; i < db.cFiles; i++) {
        EXPECT_EQ(OLIBCBdbDeprecatedGet(db.slot(pHeld, i)), 0) << i;
    }
    EXPECT_EQ(db.checkAndRebuild(&pHeld), 0);
    db.close(pHeld);
}

}  // namespace accounttest

#endif
