// Group set: creation, change and rename of local groups, the gid index, the
// plugins around it, the rename carried into the shares' user lists, and the
// mail submission group.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/group_dump.h"
#include "orva/group_lookup.h"
#include "orva/group_set.h"
#include "orva/lock.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/plugin_harness.h"
#include "sandbox/sleep_harness.h"
#include "share/share_test_util.h"

using orvatest::ReadFile;
using sharetest::SetUpShares;

namespace {

// Drives ORVAGroupSet and ORVASmmspGroupSet against sandboxed account and share files, and checks
// what they leave behind. A case first lays out its files, then hands a heap record to the call
// and frees it afterwards. Results are read from /etc/group, the group database, the shares' user
// lists and the recorded plugin calls, so that a write reaching one store but not another shows
// up. Error codes are read right after the failing call, before another library call could replace
// them. The locking cases bring in other processes, since a held lock is what they test.
const char kConf[] =
    "[global]\n"
    "\tworkgroup=WORK\n"
    "[docs]\n"
    "\tpath=/volume1/docs\n"
    "\tinvalid users=@staff,@users,alice\n"
    "\twrite list=bob,@staff\n"
    "\tread list=@users\n"
    "[public]\n"
    "\tpath=/volume1/public\n"
    "\twrite list=alice\n";

// A group record on the heap, freed by the caller.
ORVAGROUP *NewGroup(const char *szName, uint32_t gid, std::vector<const char *> members = {})
{
    // ORVAGroupAlloc2 gets no member count, so the list has to end in a null pointer; no members
    // gives a list of just that null. The vector is taken by value, which leaves the caller's own
    // list without the terminator.
    members.push_back(nullptr);
    ORVAGROUP *pGroup = nullptr;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
    EXPECT_EQ(ORVAGroupAlloc2(&pGroup, szName, gid, const_cast<char **>(members.data())), 0);
    return pGroup;
}

// A child process holding the lock file exclusively until killed.
pid_t HoldLockElsewhere(const char *szPath)
{
    // The pipe is a handshake: the parent's read blocks until the child has tried the lock, so the
    // lock is already held when this function returns.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // O_CREAT in the child makes the lock file but not its directory, so the directory has to be
    // there before the fork.
    EXPECT_EQ(OLIBCFileLockCheckDir(), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(szPath, O_RDWR | O_CREAT, 0644);
        // The child opens the file itself because flock belongs to the open file description: a
        // descriptor inherited from the parent would share one lock with it and not conflict.
        char c = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        (void)!write(fds[1], &c, 1);
        // Sleeping keeps the descriptor, and with it the lock, open. _exit keeps the child from
        // running the test program's exit handlers should it ever wake.
        pause();
        _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(fds[0]);
    close(fds[1]);
    return pid;
}

void Release(pid_t pid)
{
    // SIGKILL ends the child and closes its descriptor, which drops the lock. Waiting for it makes
    // sure that has happened before the test goes on, and leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The plugin of the event recording the lock it could take in each phase.
std::string InstallRecordingPlugin()
{
    // flock -n gives up at once instead of waiting, so the plugin writes "got" when the lock is
    // free and "busy" otherwise, with the phase in front, as in "--pre got". A lock it gets lasts
    // only as long as the command "true".
    return orvatest::InstallPlugin("group_set", "rec", "1.0",
                                   "if flock -n /tmp/lock/lock_gr true; then echo \"$1 got\" >> /tmp/plugin_lock;"
                                   " else echo \"$1 busy\" >> /tmp/plugin_lock; fi");
}

std::string Lists(const char *szShare)
{
    ORVASHARE *pShare = sharetest::GetShare(szShare);
    if (pShare == nullptr) {
        return "<none>";
    }
    auto text = [](const char *sz) { return std::string(sz != nullptr ? sz : ""); };
    std::string out = text(pShare->szInvalidUsers) + "|" + text(pShare->szWriteList) + "|" + text(pShare->szReadList);
    ORVAShareFree(pShare);
    return out;
}

}  // namespace

TEST(ReplaceGrpInString, ReplacesTheFirstWholeGroupEntryOnly)
{
    struct Case {
        const char *szList;
        const char *szExpected;  // nullptr: unchanged
    };
    // An entry matches only from its own "@" to the next comma or the end, in exact case. So
    // "@staffers" is too long, a bare "staff" is no group entry, and "bob@staff" is one entry
    // starting with bob. Empty entries between commas are kept.
    const Case cases[] = {
        {"@staff,@staffers,staff,@other", "@crew,@staffers,staff,@other"},
        {"@staff,@staff", "@crew,@staff"},
        {"bob@staff,@staff", "bob@staff,@crew"},
        {"alice,,@staff", "alice,,@crew"},
        {"@x@staff", nullptr},
        {"@Staff", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        char *szNew = nullptr;
        // The result also tells who owns szNew: 1 means a new string the caller must free, 0 means
        // szNew is the input pointer itself, which must not be freed here.
        const int r = ReplaceGrpInString(c.szList, &szNew, "staff", "crew");
        if (c.szExpected == nullptr) {
            EXPECT_EQ(r, 0) << c.szList;
            EXPECT_EQ(szNew, c.szList);
        } else {
            EXPECT_EQ(r, 1) << c.szList;
            EXPECT_STREQ(szNew, c.szExpected);
            EXPECT_NE(szNew, c.szList);
            free(szNew);
        }
    }
}

TEST(ReplaceGrpInString, RefusesBadArguments)
{
    char szTaken[] = "x";
    char *szNew = szTaken;
    // The out pointer has to be null on entry; one that already points somewhere is refused.
    EXPECT_EQ(ReplaceGrpInString("@a", &szNew, "a", "b"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    szNew = nullptr;
    EXPECT_EQ(ReplaceGrpInString(nullptr, &szNew, "a", "b"), -1);
    EXPECT_EQ(ReplaceGrpInString("@a", &szNew, "a", nullptr), -1);
}

TEST(GroupSet, NewGroupTakesTheNextGidAndKeepsTheIndex)
{
    // The first line carries the gid index, here 65540, so the next group created without a gid of
    // its own gets 65541.
    grouptest::SetUpGroups("#$_@GID__INDEX@_$65540$\nroot:x:0:\nusers:x:100:alice,bob\nadministrators:x:101:admin\n",
                           "");
    // The gid 0xFFFFFFFF asks for a new one; the call writes the gid it chose back into the
    // caller's record.
    ORVAGROUP *pGroup = NewGroup("crew", 0xFFFFFFFFu, {"alice"});
    ASSERT_EQ(ORVAGroupSet(nullptr, pGroup), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(pGroup->gid, 65541u);
    ORVAGroupFree(pGroup);
    const std::string group = ReadFile("/etc/group");
    // rfind with position 0 can only match at the very start, so this checks that the index line
    // is still the first line.
    EXPECT_EQ(group.rfind("#$_@GID__INDEX@_$65541$\n", 0), 0u) << group;
    EXPECT_NE(group.find("\ncrew:x:65541:alice\n"), std::string::npos) << group;
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    int32_t current = 0;
    // The index is kept in the gid database as well as in the file, and the two must agree. 12 is
    // the key's length without its terminating null.
    EXPECT_EQ(OLIBCBdbNumberGet(pDb->pGRPGID, "#CURRENT_GID", 12, &current), 0);
    EXPECT_EQ(current, 65541);
    ORVAGroupDBClose(pDb);

    // A given gid leaves the index alone.
    pGroup = NewGroup("band", 70000);
    ASSERT_EQ(ORVAGroupSet(nullptr, pGroup), 0);
    ORVAGroupFree(pGroup);
    pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(OLIBCBdbNumberGet(pDb->pGRPGID, "#CURRENT_GID", 12, &current), 0);
    EXPECT_EQ(current, 65541);
    ORVAGroupDBClose(pDb);
    EXPECT_NE(ReadFile("/etc/group").find("\nband:x:70000:\n"), std::string::npos);
}

TEST(GroupSet, ErrorsRunPostWithMinusOne)
{
    SetUpShares(kConf);
    const std::string plugin = orvatest::InstallPlugin("group_set", "rec", "1.0");
    struct Case {
        const char *szOld;
        const char *szName;
        uint32_t err;
    };
    const Case cases[] = {
        {nullptr, "STAFF", 0x1700},             // name taken, any case
        {"http", "users", 0x1700},              // rename onto a taken name
        {"ghost", "GHOST", 0x1800},             // change of a missing group
        {"ghost", "crew", 0x1800},              // rename of a missing group
        {nullptr, "abcdefghijklmnop", 0x1600},  // 16 characters
    };
    const std::string before = ReadFile("/etc/group");
    for (const Case &c : cases) {
        ORVAGROUP *pGroup = NewGroup(c.szName, 70001);
        EXPECT_EQ(ORVAGroupSet(c.szOld, pGroup), -1) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szName;
        ORVAGroupFree(pGroup);
    }
    EXPECT_EQ(ReadFile("/etc/group"), before);
    // Each refused call still leaves two entries, PRE at 2*i and POST at 2*i+1, so the rename of
    // http is calls 2 and 3. PRE runs before the record is refused and therefore sees RESULT 0
    // even for a name that is too long.
    const auto calls = orvatest::PluginActionCalls(plugin);
    ASSERT_EQ(calls.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(calls[2 * i].argv.back(), "--pre");
        EXPECT_EQ(calls[2 * i].env.at("RESULT"), "0");
        EXPECT_EQ(calls[2 * i + 1].argv.back(), "--post");
        EXPECT_EQ(calls[2 * i + 1].env.at("RESULT"), "-1");
        EXPECT_EQ(calls[2 * i + 1].env.at("GROUP_NAME"), cases[i].szName);
        EXPECT_EQ(calls[2 * i + 1].env.at("ORIGIN_GROUP_NAME"), cases[i].szOld ? cases[i].szOld : "");
    }

    // A null record runs nothing.
    EXPECT_EQ(ORVAGroupSet("staff", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The count stays at the ten calls of the five cases: neither PRE nor POST ran.
    EXPECT_EQ(orvatest::PluginActionCalls(plugin).size(), calls.size());

    // Another process holding lock_gr: 0x0400 after 5 seconds, POST still runs.
    const pid_t holder = HoldLockElsewhere("/tmp/lock/lock_gr");
    ORVAGROUP *pGroup = NewGroup("crew", 70001);
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    orvatest::SleepSwitch(true, true);
    EXPECT_EQ(ORVAGroupSet(nullptr, pGroup), -1);
    const double waited = static_cast<double>(orvatest::SkippedMs()) / 1000;
    orvatest::SleepSwitch(false);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    // Let go before the ASSERT further down, which could leave the test early with the child still
    // holding the lock.
    Release(holder);
    ORVAGroupFree(pGroup);
    // The skipped milliseconds were turned into seconds, so a 5 second limit should give about
    // 5.0; the bounds leave room for the size and rounding of the retry steps.
    EXPECT_GE(waited, 4.9);
    EXPECT_LT(waited, 8.0);
    const auto after = orvatest::PluginActionCalls(plugin);
    ASSERT_EQ(after.size(), calls.size() + 2);
    EXPECT_EQ(after.back().env.at("RESULT"), "-1");
    EXPECT_EQ(ReadFile("/etc/group"), before);
}

TEST(GroupSet, PluginsSeeTheLocksFreeBeforeAndHeldAfter)
{
    SetUpShares(kConf);
    const std::string plugin = InstallRecordingPlugin();
    // Without the lock directory the plugin's flock could not create its file and would fail, and
    // PRE would be recorded as "busy" though nobody held the lock.
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    ORVAGROUP *pGroup = NewGroup("crew", 0xFFFFFFFFu);
    ASSERT_EQ(ORVAGroupSet(nullptr, pGroup), 0);
    ORVAGroupFree(pGroup);
    // PRE runs before the lock is taken and POST while it is still held, so a POST plugin that
    // waits for this lock would be waiting for its own caller.
    EXPECT_EQ(ReadFile("/tmp/plugin_lock"), "--pre got\n--post busy\n");
    const auto calls = orvatest::PluginActionCalls(plugin);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].env.at("RESULT"), "0");
    EXPECT_EQ(calls[0].env.at("ORIGIN_GROUP_NAME"), "");
    EXPECT_EQ(calls[0].env.at("GROUP_NAME"), "crew");
    EXPECT_EQ(calls[1].env.at("RESULT"), "0");
    // The locks are given back.
    EXPECT_EQ(OLIBCFileLock(ORVA_LOCK_GR | ORVA_LOCK_EX | ORVA_LOCK_NB, 0), 0);
    OLIBCFileUnlock(ORVA_LOCK_GR);
}

TEST(GroupSet, RenameReachesTheShareListsInOneDump)
{
    SetUpShares(kConf);
    EXPECT_EQ(Lists("docs"), "@staff,@users,alice|bob,@staff|@users");
    const std::string plugin = orvatest::InstallPlugin("group_set", "rec", "1.0");
    const ino_t confBefore = accounttest::InodeOf(sharetest::kSmbConf);
    // smb.conf is written once: a second rewrite would meet this fault.
    const int second = orvatest::FaultAdd(FK_OP_RENAME, "/usr/orva/etc/smb.conf.*", 2);
    ORVAGROUP *pGroup = NewGroup("crew", 65537, {"alice"});
    ASSERT_EQ(ORVAGroupSet("staff", pGroup), 0) << std::hex << OLIBCErrGet();
    ORVAGroupFree(pGroup);
    // No hit here and a changed inode below mean that the file was replaced, and by fewer than two
    // renames.
    EXPECT_EQ(orvatest::FaultHits(second), 0u);
    EXPECT_EQ(Lists("docs"), "@crew,@users,alice|bob,@crew|@users");
    EXPECT_EQ(Lists("public"), "|alice|");
    const std::string conf = ReadFile(sharetest::kSmbConf);
    // The file has "nobody" at both ends of these lists, while the share record read through Lists
    // has them without it; the rename must keep both forms in step.
    EXPECT_NE(conf.find("\tinvalid users=nobody,@crew,@users,alice,nobody\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\twrite list=nobody,bob,@crew,nobody\n"), std::string::npos) << conf;
    EXPECT_EQ(conf.find("staff"), std::string::npos) << conf;
    EXPECT_NE(accounttest::InodeOf(sharetest::kSmbConf), confBefore);
    // The database still agrees with the file it wrote: reopening keeps it.
    const ino_t dbInode = sharetest::LiveInode();
    // This read is what reopens the database: had it been out of step with smb.conf, it would have
    // been rebuilt and the inode below would differ.
    EXPECT_EQ(Lists("docs"), "@crew,@users,alice|bob,@crew|@users");
    EXPECT_EQ(sharetest::LiveInode(), dbInode);
    const std::string group = ReadFile("/etc/group");
    EXPECT_NE(group.find("\ncrew:x:65537:alice\n"), std::string::npos) << group;
    // The old name must be gone from the whole file, which rules out a rename that adds the new
    // entry and leaves the old one.
    EXPECT_EQ(group.find("staff"), std::string::npos) << group;
    const auto calls = orvatest::PluginActionCalls(plugin);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].env.at("ORIGIN_GROUP_NAME"), "staff");
    EXPECT_EQ(calls[1].env.at("GROUP_NAME"), "crew");
    EXPECT_EQ(calls[1].env.at("RESULT"), "0");
}

TEST(GroupSet, CaseOnlyChangeIsAChangeAndRespellsTheLists)
{
    SetUpShares(kConf);
    ORVAGROUP *pGroup = NewGroup("Staff", 65537, {"bob"});
    // The old name is found in any case, and the new one does not count as taken, since the group
    // holding it is the one being changed. The lists then take the new spelling, though "STAFF" is
    // not how they had it.
    ASSERT_EQ(ORVAGroupSet("STAFF", pGroup), 0) << std::hex << OLIBCErrGet();
    ORVAGroupFree(pGroup);
    EXPECT_EQ(Lists("docs"), "@Staff,@users,alice|bob,@Staff|@users");
    EXPECT_NE(ReadFile("/etc/group").find("\nStaff:x:65537:bob\n"), std::string::npos);
}

TEST(GroupSet, FailedDumpKeepsTheDatabaseAndTheNextSetWritesIt)
{
    SetUpShares(kConf);
    const std::string before = ReadFile("/etc/group");
    // The fault must be used up by the first set, since the later one for band has to succeed.
    orvatest::FaultAdd(FK_OP_RENAME, "/etc/group_tmp");
    ORVAGROUP *pGroup = NewGroup("crew", 70010);
    EXPECT_EQ(ORVAGroupSet(nullptr, pGroup), -1);
    ORVAGroupFree(pGroup);
    EXPECT_EQ(ReadFile("/etc/group"), before);
    pGroup = nullptr;
    // The call answered -1, yet the group exists: the database is written before the file is
    // dumped and is not rolled back when the dump fails. A caller can't take -1 to mean that
    // nothing changed.
    ASSERT_EQ(ORVAGroupGet("crew", &pGroup), 0);
    EXPECT_EQ(pGroup->gid, 70010u);
    ORVAGroupFree(pGroup);

    // The dump writes out the whole database rather than the one changed group, so adding band
    // also brings the missing crew line into the file.
    pGroup = NewGroup("band", 70011);
    ASSERT_EQ(ORVAGroupSet(nullptr, pGroup), 0);
    ORVAGroupFree(pGroup);
    const std::string group = ReadFile("/etc/group");
    EXPECT_NE(group.find("\ncrew:x:70010:\n"), std::string::npos) << group;
    EXPECT_NE(group.find("\nband:x:70011:\n"), std::string::npos) << group;
}

TEST(GroupSet, GetentReadsTheWrittenGroupFile)
{
    if (access("/usr/bin/getent", X_OK) != 0) {
        GTEST_SKIP() << "getent (libc-bin) is not installed";
    }
    SetUpShares(kConf);
    ORVAGROUP *pGroup = NewGroup("crew", 70020, {"alice", "bob"});
    ASSERT_EQ(ORVAGroupSet(nullptr, pGroup), 0);
    ORVAGroupFree(pGroup);
    std::string out;
    // "-s files" limits getent to the files source, so the answer comes from /etc/group and not
    // from another name service.
    EXPECT_EQ(orvatest::RunProgram({"/usr/bin/getent", "-s", "files", "group", "crew"}, &out), 0);
    EXPECT_EQ(out, "crew:x:70020:alice,bob\n");
}

TEST(GroupSet, DotNamesAndMembersThatBreakTheLineAreRefused)
{
    if (access("/usr/sbin/grpck", X_OK) != 0) {
        GTEST_SKIP() << "grpck (passwd) is not installed";
    }
    SetUpShares(kConf);
    const std::string before = ReadFile("/etc/group");
    // The members would each change the line's structure if written as they are: a newline starts
    // another entry, a comma turns one member into two, and a colon adds a field. Bad names and
    // bad members are told apart by their codes.
    struct Case {
        const char *szName;
        std::vector<const char *> members;
        uint32_t code;
    } const cases[] = {
        {".", {}, 0x1600},
        {"..", {"alice"}, 0x1600},
        {"crew", {"alice\nroot"}, 0x0D00},
        {"crew", {"alice", "bob,root"}, 0x0D00},
        {"crew", {"ali:ce"}, 0x0D00},
        {"crew", {"bob\r"}, 0x0D00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        ORVAGROUP *pGroup = NewGroup(c.szName, 70030, c.members);
        // Several cases in a row expect the same code, so it is cleared first; otherwise one left
        // by the previous case could pass for this one's.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAGroupSet(nullptr, pGroup), -1);
        EXPECT_EQ(OLIBCErrGet(), c.code);
        ORVAGroupFree(pGroup);
        EXPECT_EQ(ReadFile("/etc/group"), before);
    }
    ORVAGROUP *pGroup = NewGroup("crew", 70030, {"alice", "bob"});
    ASSERT_EQ(ORVAGroupSet(nullptr, pGroup), 0);
    ORVAGroupFree(pGroup);
    // grpck on copies: the gid index line is this system's own, and the group
    // shadow file is not kept here.
    std::string group;
    std::string gshadow;
    std::istringstream lines(ReadFile("/etc/group"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        group += line + "\n";
        // Builds the matching shadow line from the name before the first colon and the members
        // after the last: "crew:x:70030:alice,bob" becomes "crew:!::alice,bob", with a locked
        // password and no administrators. The members must match, as grpck compares the two files.
        gshadow += line.substr(0, line.find(':')) + ":!::" + line.substr(line.rfind(':') + 1) + "\n";
    }
    orvatest::WriteFile("/tmp/group.check", group, 0644);
    orvatest::WriteFile("/tmp/gshadow.check", gshadow, 0600);
    std::string out;
    // "-r" makes grpck report only, without asking questions or changing the files.
    EXPECT_EQ(orvatest::RunProgram({"/usr/sbin/grpck", "-r", "/tmp/group.check", "/tmp/gshadow.check"}, &out), 0)
        << out << group;
    EXPECT_NE(group.find("\ncrew:x:70030:alice,bob\n"), std::string::npos) << group;
}

TEST(SmmspGroupSet, AddRenameRemove)
{
    auto users = accounttest::StdUsers();
    orvatest::AccountUser carol;
    carol.name = "carol";
    carol.uid = 1028;
    users.push_back(carol);
    accounttest::SetUpAccounts(users);
    orvatest::WriteGroupFiles(std::string(grouptest::kStdGroup) + "smmsp:x:25:bob\n", grouptest::kStdDesc,
                              accounttest::kT0);
    // Gives the gid and the members in stored order, each followed by a comma, as in
    // "25:bob,alice,". Duplicates and changes of order therefore show in the comparison.
    auto members = [] {
        ORVAGROUP *pGroup = nullptr;
        std::string out = "<none>";
        if (ORVAGroupGet("smmsp", &pGroup) == 0) {
            out = std::to_string(pGroup->gid) + ":";
            for (char **pp = pGroup->rgszMembers; *pp != nullptr; pp++) {
                out += std::string(*pp) + ",";
            }
        }
        ORVAGroupFree(pGroup);
        return out;
    };
    // The last argument picks the action: 1 adds the second name, 2 puts the second name in place
    // of the first, 3 removes the first. The name an action has no use for is passed as null.
    ASSERT_EQ(ORVASmmspGroupSet(nullptr, "alice", 1), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(members(), "25:bob,alice,");
    // Adding a user who is already a member succeeds and changes nothing, so callers need not
    // check first.
    ASSERT_EQ(ORVASmmspGroupSet(nullptr, "alice", 1), 0);
    EXPECT_EQ(members(), "25:bob,alice,");
    ASSERT_EQ(ORVASmmspGroupSet("ALICE", "carol", 2), 0);
    EXPECT_EQ(members(), "25:bob,carol,");
    ASSERT_EQ(ORVASmmspGroupSet("Bob", nullptr, 3), 0);
    EXPECT_EQ(members(), "25:carol,");
    // Any spelling of the old name is renamed (the stored lists keep one).
    ASSERT_EQ(ORVASmmspGroupSet(nullptr, "Alice", 1), 0);
    ASSERT_EQ(ORVASmmspGroupSet(nullptr, "ALICE", 1), 0);
    ASSERT_EQ(ORVASmmspGroupSet("aLiCe", "bob", 2), 0);
    EXPECT_EQ(members(), "25:carol,bob,");
    // Each action refuses a null for a name it needs: the new name when adding, the new name in a
    // change, the old name when removing.
    EXPECT_EQ(ORVASmmspGroupSet(nullptr, nullptr, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVASmmspGroupSet("a", nullptr, 2), -1);
    EXPECT_EQ(ORVASmmspGroupSet(nullptr, "a", 3), -1);
}

TEST(SmmspGroupSet, MissingGroupIsCreatedWithGid25)
{
    grouptest::SetUpGroups();
    ASSERT_EQ(ORVASmmspGroupSet(nullptr, "alice", 1), 0) << std::hex << OLIBCErrGet();
    const std::string group = ReadFile("/etc/group");
    EXPECT_NE(group.find("\nsmmsp:x:25:"), std::string::npos) << group;
    EXPECT_NE(group.find("alice"), std::string::npos) << group;
}

namespace {

// Returns the members in stored order. A missing group and one without members both give an empty
// list, so callers can't tell these apart.
std::vector<std::string> SmmspMembers()
{
    std::vector<std::string> members;
    ORVAGROUP *pGroup = nullptr;
    if (ORVAGroupGet("smmsp", &pGroup) == 0) {
        for (char **pp = pGroup->rgszMembers; *pp != nullptr; pp++) {
            members.emplace_back(*pp);
        }
    }
    ORVAGroupFree(pGroup);
    return members;
}

bool Has(const std::vector<std::string> &members, const std::string &user)
{
    return std::find(members.begin(), members.end(), user) != members.end();
}

}  // namespace

// A second addition let go right after the first one's read of the members
// (the close of the group cache it read them from) waits for the first's
// write, and both stand. The second holds the account locks around its own
// call, as the user set does, so it waits for them in flock.
TEST(SmmspGroupSet, AdditionRightAfterTheReadOfTheMembersStands)
{
    accounttest::SetUpAccounts();
    orvatest::WriteGroupFiles(std::string(grouptest::kStdGroup) + "smmsp:x:25:\n", grouptest::kStdDesc,
                              accounttest::kT0);
    ASSERT_EQ(SmmspMembers(), std::vector<std::string>{});
    orvatest::Gated second([] {
        if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_GR | ORVA_LOCK_SMB | ORVA_LOCK_EX, 5) != 0) {
            // A value of its own, so that a lock not obtained isn't taken for the -1 of the group
            // call.
            return -97;
        }
        const int ret = ORVASmmspGroupSet(nullptr, "bob", 1);
        OLIBCFileUnlock(ORVA_LOCK_PW | ORVA_LOCK_GR | ORVA_LOCK_SMB);
        return ret;
    });
    // Set up only after the check of the empty group above, because that read of the group could
    // otherwise be the close it waits for.
    orvatest::ReleaseAfterCall("close", std::string(ORVA_GROUPDB_BASE) + ".name.2661", 1, second);
    ASSERT_EQ(ORVASmmspGroupSet(nullptr, "alice", 1), 0) << std::hex << OLIBCErrGet();
    // Without this the test could pass with no overlap at all, if the awaited close never came.
    EXPECT_TRUE(orvatest::AfterCallActed());
    EXPECT_EQ(second.Result(), 0);
    // Both names in this order show that bob was added to the list alice's call had written;
    // working from the earlier, empty list would have left bob alone.
    EXPECT_EQ(SmmspMembers(), (std::vector<std::string>{"alice", "bob"}));
}

// Eight processes at once, each adding its own user, three rounds: every
// addition that answered success is a member (without the lock held from
// the read of the members to their write, eight at once lose additions in
// every round).
TEST(SmmspGroupSet, EightAdditionsAtOnceAllStand)
{
    std::vector<orvatest::AccountUser> users;
    constexpr int kRounds = 3;
    // Makes m0 to m23 with uids 1100 to 1123. Process i of round r adds m(r*8+i), so no name is
    // used twice; the last process of the last round adds m23.
    for (int i = 0; i < kRounds * 8; i++) {
        orvatest::AccountUser user;
        user.name = "m" + std::to_string(i);
        user.uid = 1100 + static_cast<uint32_t>(i);
        users.push_back(user);
    }
    accounttest::SetUpAccounts(users);
    // Written once for all rounds, so the group keeps growing and later additions rewrite a longer
    // list. Each round looks only for its own eight names.
    orvatest::WriteGroupFiles(std::string(grouptest::kStdGroup) + "smmsp:x:25:\n", grouptest::kStdDesc,
                              accounttest::kT0);
    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<int> results = orvatest::AtOnce(8, [round](int i) {
            return ORVASmmspGroupSet(nullptr, ("m" + std::to_string(round * 8 + i)).c_str(), 1);
        });
        const std::vector<std::string> members = SmmspMembers();
        // The first to have the locks never waits for them; on a busy
        // machine a later one may wait past their 5 s and answer -1.
        int cStood = 0;
        for (int i = 0; i < 8; i++) {
            const std::string user = "m" + std::to_string(round * 8 + i);
            // Only a reported success is held to its promise; a call that gave up on the locks is
            // simply not counted.
            if (results[static_cast<size_t>(i)] == 0) {
                EXPECT_TRUE(Has(members, user)) << user;
                cStood++;
            }
        }
        // Guards against a round in which every call failed and the loop above checked nothing.
        EXPECT_GE(cStood, 1);
    }
}
