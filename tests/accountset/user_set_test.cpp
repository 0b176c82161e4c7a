// User set: arguments, uids, entries each on their own, the rename hash and
// its lists, failed dumps, administrators, locks and the plugins.
#include <crypt.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/lock.h"
#include "accountset/user_set_test_util.h"

using orvatest::ReadFile;
using orvatest::WriteFile;
using namespace usersettest;

namespace {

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

// Sets the expiry field of a user's shadow line.
void ShadowExpire(const std::string &name, const std::string &day)
{
    std::string shadow = ReadFile("/etc/shadow");
    const size_t start = shadow.find(name + ":");
    ASSERT_NE(start, std::string::npos);
    const size_t end = shadow.find('\n', start);
    std::string line = shadow.substr(start, end - start);
    size_t pos = 0;
    // Skips seven colons to reach the eighth field, the expiry day. In "bob:h:1:0:99999:7:::" that
    // field is empty and ends at the last colon; with day "1" the line becomes
    // "bob:h:1:0:99999:7::1:".
    for (int i = 0; i < 7; i++) {
        pos = line.find(':', pos) + 1;
    }
    const size_t next = line.find(':', pos);
    line.replace(pos, next - pos, day);
    shadow.replace(start, end - start, line);
    WriteFile("/etc/shadow", shadow, 0600);
    // Gives the file a fixed modification time, so that it does not depend on when the test runs.
    orvatest::SetMTime("/etc/shadow", accounttest::kT0 + 7);
}

// Whether another process can take the lock file exclusively now.
bool FreeElsewhere(const char *szPath)
{
    // The child opens the file anew, so its flock conflicts with a lock held through any other
    // open, the parent's included. LOCK_NB makes it answer at once, and its lock ends with the
    // process, so the probe leaves nothing locked. A file that cannot be opened counts as not
    // free.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(szPath, O_RDWR);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Plugin body that tries lock_pw without waiting and notes "got" or "busy" next to its argument,
// which shows whether the lock was held while the plugin ran.
const char kFlockPlugin[] =
    "if flock -n /tmp/lock/lock_pw true; then echo \"$1 got\" >> /tmp/plugin_lock;"
    " else echo \"$1 busy\" >> /tmp/plugin_lock; fi";

}  // namespace

TEST(ORVAUserModifyListConfig, ReplacesRenamedItemsOnly)
{
    // Keys and list items differ in case on purpose, also outside ASCII, so lookups must ignore
    // case in UTF-8 too. An empty value, as for D, removes the item.
    OLIBSZHASH *pshRenames = OLIBCSzHashAlloc(512);
    ASSERT_GE(OLIBCSzHashSetValue(&pshRenames, "B", "c"), 0);
    ASSERT_GE(OLIBCSzHashSetValue(&pshRenames, "\xC3\x89VA", "eve"), 0);  // "ÉVA"
    ASSERT_GE(OLIBCSzHashSetValue(&pshRenames, "D", ""), 0);
    struct Case {
        const char *szList;
        const char *szExpected;  // nullptr: unchanged
    };
    // Empty items disappear only when the list is rewritten: "a,,b" becomes "a,c", while "a,,x"
    // has nothing to rename and stays as it is. "@b" names a group and "b@x" is a different item,
    // so neither matches B.
    const Case cases[] = {
        {"a,B,@g", "a,c,@g"},
        {"a,,b", "a,c"},
        {"a,,x", nullptr},
        {"@b,b@x", nullptr},
        {"\xC3\xA9va,b,b", "eve,c,c"},  // "éva"
        {"", nullptr},
        {"d,,D", ""},  // every item renamed away: a new empty text
    };
    for (const Case &c : cases) {
        char *szOut = nullptr;
        size_t cbOut = 0;
        const int r = ORVAUserModifyListConfig(c.szList, &szOut, &cbOut, pshRenames);
        if (c.szExpected == nullptr) {
            EXPECT_EQ(r, 0) << c.szList;
            // Compares pointers, not text: on 0 the output is the caller's own list and must not
            // be freed. On 1 it is a new buffer, which the caller frees.
            EXPECT_EQ(szOut, c.szList);
            EXPECT_EQ(cbOut, strlen(c.szList) + 1);
        } else {
            ASSERT_EQ(r, 1) << c.szList;
            EXPECT_STREQ(szOut, c.szExpected);
            // The size covers the text and its terminator but may be larger, so it is no measure
            // of the length.
            EXPECT_GE(cbOut, strlen(c.szExpected) + 1);
            free(szOut);
        }
    }
    char *szOut = nullptr;
    size_t cbOut = 0;
    EXPECT_EQ(ORVAUserModifyListConfig(nullptr, &szOut, &cbOut, pshRenames), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAUserModifyListConfig("a", &szOut, &cbOut, nullptr), -1);
    OLIBCSzHashFree(pshRenames);
}

TEST(UserSet, NothingToDoAndBadArgumentsStillSignalAndReload)
{
    SetUpUserSet();
    orvatest::InstallFakeProgram(kRadius);
    EnvDaemon daemon;
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    const char *rgOld[1] = {nullptr};
    ORVAUSER *rgUsers[1] = {nullptr};
    // A set of no entries succeeds and still sends one signal and runs one reload.
    EXPECT_EQ(ORVAUserSet(rgOld, rgUsers, 0, &pResult), 0);
    EXPECT_EQ(daemon.Signals(1), 1);
    ASSERT_EQ(orvatest::FakeProgramCalls(kRadius).size(), 1u);
    EXPECT_EQ(orvatest::FakeProgramCalls(kRadius)[0].argv, (std::vector<std::string>{kRadius, "reload"}));

    const std::string passwd = ReadFile("/etc/passwd");
    ORVAUSER *pUser = NewUser("carol");
    ORVAUSER *pEmpty = NewUser("x");
    // Emptied after the record was made, so that the empty name is the only thing wrong with this
    // entry.
    pEmpty->szName[0] = '\0';
    ORVAUSER *rgOne[1] = {pUser};
    ORVAUSER *rgTwo[2] = {pUser, nullptr};
    ORVAUSER *rgEmpty[1] = {pEmpty};
    const char *rgOld2[2] = {nullptr, nullptr};
    OLIBMRESULT *pNull = nullptr;
    struct Case {
        const char **rgszOld;
        ORVAUSER **rgpUsers;
        int n;
        OLIBMRESULT **ppResult;
    };
    // In order: no old names, no users, a negative count, no result pointer, a pointer to a null
    // result, a null user in the second entry and an empty name.
    const Case cases[] = {
        {nullptr, rgOne, 1, &pResult}, {rgOld, nullptr, 1, &pResult}, {rgOld, rgOne, -1, &pResult},
        {rgOld, rgOne, 1, nullptr},    {rgOld, rgOne, 1, &pNull},     {rgOld2, rgTwo, 2, &pResult},
        {rgOld, rgEmpty, 1, &pResult},
    };
    // Starts at 1 for the empty set above; each refused call must add exactly one signal.
    int signals = 1;
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAUserSet(c.rgszOld, c.rgpUsers, c.n, c.ppResult), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_EQ(daemon.Signals(++signals), signals);
    }
    EXPECT_EQ(ORVAUserSetOne(nullptr, nullptr, &pResult), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Seven cases, the empty set and the ORVAUserSetOne call make nine reloads.
    EXPECT_EQ(orvatest::FakeProgramCalls(kRadius).size(), std::size(cases) + 2);
    EXPECT_EQ(ReadFile("/etc/passwd"), passwd);
    // The refused calls left the records with the caller: pUser goes through several cases in a
    // row and is freed only here.
    ORVAUserFree(pUser);
    ORVAUserFree(pEmpty);
    OLIBCMResultFree(pResult);
}

TEST(UserSet, UidsAndGidsChosenWhenAsked)
{
    auto users = Users();
    orvatest::AccountUser old;
    old.name = "legacy";
    old.uid = 1022;
    users.push_back(old);
    SetUpUserSet(users);
    ORVAUSER *pBob = StoredUser("bob");
    ASSERT_NE(pBob, nullptr);
    // 0xFFFFFFFF asks the set to choose. bob, a stored user, gets his 1027 and gid 100 back, not
    // new numbers.
    pBob->uid = 0xFFFFFFFFu;
    pBob->gid = 0xFFFFFFFFu;
    ORVAUSER *pLegacy = StoredUser("legacy");
    ASSERT_NE(pLegacy, nullptr);
    pLegacy->uid = 0xFFFFFFFFu;
    const Outcome out = Set({{nullptr, NewUser("carol")}, {"bob", pBob}, {"legacy", pLegacy}});
    ASSERT_EQ(out.ret, 0) << std::hex << out.err;
    EXPECT_EQ(out.codes, (std::vector<uint32_t>{0, 0, 0}));
    // The 19 characters run up to the first slash of the home, so the empty description is checked
    // as well.
    EXPECT_EQ(LineOf("/etc/passwd", "carol").substr(0, 19), "carol:x:1031:100::/");
    EXPECT_EQ(LineOf("/etc/passwd", "bob").substr(0, 17), "bob:x:1027:100::/");
    // 1022 takes a new uid; the index stays with the new user's.
    EXPECT_EQ(LineOf("/etc/passwd", "legacy").substr(0, 15), "legacy:x:1032:1");
    // rfind with position 0 matches only at the start of the file, so the index has to be its
    // first line.
    EXPECT_EQ(ReadFile("/etc/orvauser.conf").rfind("#$_@UID__INDEX@_$1031$\n", 0), 0u)
        << ReadFile("/etc/orvauser.conf");
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    int32_t current = 0;
    // The database keeps the same counter as the file, and it too stays at 1031 although legacy
    // was given 1032. 12 is the length of the key without its terminator.
    EXPECT_EQ(OLIBCBdbNumberGet(pDb->pPWDUID, "#CURRENT_UID", 12, &current), 0);
    EXPECT_EQ(current, 1031);
    ORVAUserDBClose(pDb);
}

TEST(UserSet, CaseOnlyRenameReachesListsAndGroups)
{
    SetUpUserSet();
    const std::string plugin = orvatest::InstallPlugin("user_set", "rec", "1.0");
    ORVAUSER *pAlice = StoredUser("alice");
    ASSERT_NE(pAlice, nullptr);
    // Same uid and same hash, so only the case of the name differs. Code that compared names
    // without case would take this for no rename and leave the lists alone.
    ORVAUSER *pRenamed = NewUser("Alice", pAlice->uid, pAlice->szPassword);
    ORVAUserFree(pAlice);
    const Outcome out = Set({{"alice", pRenamed}});
    ASSERT_EQ(out.ret, 0) << std::hex << out.err;
    EXPECT_EQ(LineOf("/etc/passwd", "alice"), "");
    EXPECT_EQ(LineOf("/etc/passwd", "Alice").substr(0, 13), "Alice:x:1026:");
    EXPECT_EQ(Lists("docs"), "bob|Alice,bob,@staff|@users");
    // In smb.conf the write list stands between two nobody items, which Lists does not show; the
    // new name has to arrive in both places.
    EXPECT_NE(ReadFile(sharetest::kSmbConf).find("\twrite list=nobody,Alice,bob,@staff,nobody\n"), std::string::npos)
        << ReadFile(sharetest::kSmbConf);
    const std::string group = ReadFile("/etc/group");
    EXPECT_NE(group.find("\nusers:x:100:admin,Alice,bob\n"), std::string::npos) << group;
    EXPECT_NE(group.find("\nadministrators:x:101:admin,Alice\n"), std::string::npos) << group;
    EXPECT_NE(group.find("\nstaff:x:65537:Alice,bob\n"), std::string::npos) << group;
    // Catches an old name left in any group, also in one not listed above.
    EXPECT_EQ(group.find("alice"), std::string::npos) << group;
    const auto calls = orvatest::PluginActionCalls(plugin);
    ASSERT_EQ(calls.size(), 2u);
    // The second call is the one after the set; it gets the old name and the new one, even when
    // they differ only in case.
    EXPECT_EQ(calls[1].env.at("ORIGIN_USER_NAME_1"), "alice");
    EXPECT_EQ(calls[1].env.at("USER_NAME_1"), "Alice");
}

TEST(UserSet, SameNameChangeRewritesNoList)
{
    SetUpUserSet();
    // Dumped beforehand, so that smb.conf is up to date and a later change of its inode can come
    // only from the set.
    ASSERT_EQ(sharetest::OpenAndDump(), 0);
    const ino_t conf = accounttest::InodeOf(sharetest::kSmbConf);
    const std::string group = ReadFile("/etc/group");
    const ino_t groupInode = accounttest::InodeOf("/etc/group");
    ORVAUSER *pBob = StoredUser("bob");
    ASSERT_NE(pBob, nullptr);
    ORVAUSER *pChanged = NewUser("bob", 0xFFFFFFFFu, pBob->szPassword, -1, "Bob the builder");
    ORVAUserFree(pBob);
    const Outcome out = Set({{"bob", pChanged}});
    ASSERT_EQ(out.ret, 0) << std::hex << out.err;
    EXPECT_EQ(LineOf("/etc/passwd", "bob").substr(0, 33), "bob:x:1027:100:Bob the builder:/v");
    // A file replaced by a new one gets another inode even when its text is the same, so this
    // finds a needless rewrite that comparing the text would miss.
    EXPECT_EQ(accounttest::InodeOf(sharetest::kSmbConf), conf);
    EXPECT_EQ(accounttest::InodeOf("/etc/group"), groupInode);
    EXPECT_EQ(ReadFile("/etc/group"), group);
}

TEST(UserSet, SecondRenameOfOneUserIsADuplicate)
{
    SetUpUserSet();
    ORVAUSER *pAlice = StoredUser("alice");
    ASSERT_NE(pAlice, nullptr);
    const size_t mark = orvatest::SyslogMark();
    // "alice" and "ALICE" are one key, so the second rename collides with the first. The first
    // stays stored and its name, carol, reaches the share lists; the second gets 0x0D00 and makes
    // the total -1.
    const Outcome out = Set(
        {{"alice", NewUser("carol", 1026, pAlice->szPassword)}, {"ALICE", NewUser("dave", 1026, pAlice->szPassword)}});
    ORVAUserFree(pAlice);
    EXPECT_EQ(out.ret, -1);
    EXPECT_EQ(out.codes, (std::vector<uint32_t>{0, 0x0D00}));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "user_set_update:<digits> Duplicated key:[ALICE]"));
    EXPECT_NE(LineOf("/etc/passwd", "carol"), "");
    EXPECT_EQ(LineOf("/etc/passwd", "dave"), "");
    EXPECT_EQ(Lists("docs"), "bob|carol,bob,@staff|@users");
}

TEST(UserSet, EntryFailingLateLeavesItAsItWasAndTheOthersStored)
{
    // bob's account is locked ("!"): a new password takes its salt from the
    // stored hash, which the crypt library refuses after the name, uid and
    // misc records of the rename were stored.
    auto users = Users();
    users[2].hash = "!";
    SetUpUserSet(users);
    const std::string bobLines = LineOf("/etc/passwd", "bob") + LineOf("/etc/shadow", "bob") +
                                 LineOf("/usr/orva/etc/private/smbpasswd", "bob");
    ORVAUSER *pAlice = StoredUser("alice");
    ASSERT_NE(pAlice, nullptr);
    // The new record takes its password from the old one, so it is built first; only then is the
    // old one freed and the variable reused.
    pAlice = [&] {
        ORVAUSER *p = NewUser("alice", 1026, pAlice->szPassword, -1, "Alice again");
        ORVAUserFree(pAlice);
        return p;
    }();
    // The failing entry stands in the middle, so the test shows both an entry stored before it and
    // one stored after it.
    const Outcome out = Set(
        {{nullptr, NewUser("carol")}, {"bob", NewUser("robert", 1027, "new one")}, {"alice", pAlice}});
    EXPECT_EQ(out.ret, -1);
    ASSERT_EQ(out.codes.size(), 3u);
    EXPECT_EQ(out.codes[0], 0u);
    EXPECT_NE(out.codes[1], 0u);
    // 0x2A00 is the code an entry carries before it is processed, as the plugin test shows. Any
    // other nonzero code means that bob's entry was tried and failed by itself.
    EXPECT_NE(out.codes[1], 0x2A00u);
    EXPECT_EQ(out.codes[2], 0u);
    EXPECT_NE(LineOf("/etc/passwd", "carol"), "");
    EXPECT_NE(LineOf("/etc/passwd", "alice").find(":Alice again:"), std::string::npos);
    EXPECT_EQ(LineOf("/etc/passwd", "robert"), "");
    EXPECT_EQ(LineOf("/etc/passwd", "bob") + LineOf("/etc/shadow", "bob") +
                  LineOf("/usr/orva/etc/private/smbpasswd", "bob"),
              bobLines);
    // The failed rename reaches no list.
    EXPECT_EQ(Lists("docs"), "bob|alice,bob,@staff|@users");
    // Read through the library, so the user record is checked as well as the text files: the old
    // name must still lead to uid 1027.
    ORVAUSER *pBob = StoredUser("bob");
    ASSERT_NE(pBob, nullptr);
    EXPECT_EQ(pBob->uid, 1027u);
    ORVAUserFree(pBob);
}

TEST(UserSet, FailedDumpGoesLiveNowhere)
{
    SetUpUserSet();
    const std::vector<std::string> files = {"/etc/passwd", "/etc/shadow", "/etc/orvauser.conf",
                                            "/usr/orva/etc/private/smbpasswd", "/etc/orvaappprivilege.conf"};
    std::vector<std::string> before;
    for (const std::string &f : files) {
        before.push_back(ReadFile(f));
    }
    ORVAUSER *pBob = StoredUser("bob");
    ASSERT_NE(pBob, nullptr);
    ORVAUSER *pRenamed = NewUser("robert", 1027, pBob->szPassword);
    ORVAUserFree(pBob);
    // The new shadow text goes to a temporary file beside the original, and the pattern covers its
    // six varying characters. The write fails as on a full disk, before the file could take the
    // place of /etc/shadow.
    const int fault = orvatest::FaultAdd(FK_OP_WRITE, "/etc/shadow.orva-rewrite-??????", 1, ENOSPC);
    const Outcome out = Set({{nullptr, NewUser("carol")}, {"bob", pRenamed}});
    const unsigned hits = orvatest::FaultHits(fault);
    orvatest::FaultClearAll();
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(out.ret, -1);
    EXPECT_EQ(out.err, 0x2900u);
    // The files are written for the whole set at once, so neither entry counts as done when that
    // fails, although nothing was wrong with either of them.
    EXPECT_EQ(out.codes, (std::vector<uint32_t>{0x2A00, 0x2A00}));
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(ReadFile(files[i]), before[i]) << files[i];
    }
    EXPECT_EQ(accounttest::LiveInodes(), std::vector<ino_t>(6, 0));
    // The next open is built from the files: none of the set is there.
    ORVAUSER *pUser = nullptr;
    EXPECT_EQ(ORVAUserGet("carol", &pUser), -1);
    EXPECT_EQ(ORVAUserGet("robert", &pUser), -1);
    ASSERT_EQ(ORVAUserGet("bob", &pUser), 0);
    ORVAUserFree(pUser);
    EXPECT_EQ(Lists("docs"), "bob|alice,bob,@staff|@users");
}

TEST(UserSet, LastValidAdministratorIsNeverExpired)
{
    // Only admin is in administrators here; in the default groups alice is there too, and expiring
    // admin would then be allowed.
    SetUpUserSet(Users(), "root:x:0:\nusers:x:100:admin,alice,bob\nadministrators:x:101:admin\n");
    const std::string plugin = orvatest::InstallPlugin("user_set", "rec", "1.0", kFlockPlugin);
    // The lock directory has to exist before the child below creates its lock file in it.
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    const std::string shadow = ReadFile("/etc/shadow");
    ORVAUSER *pAdmin = StoredUser("admin");
    ASSERT_NE(pAdmin, nullptr);
    // Shadow expiry counts days from 1970-01-01, so day 1 is long past and the account would be
    // expired at once.
    pAdmin->expireDay = 1;
    // Refused before the set's locks are asked for: lock_smb held elsewhere
    // (which no account reader takes) would make it wait 5 seconds and fail
    // with 0x0400 instead.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open("/tmp/lock/lock_smb", O_RDWR | O_CREAT, 0644);
        const char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(fds[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(fds[0]);
    close(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    const Outcome out = Set({{nullptr, NewUser("carol")}, {"admin", pAdmin}});
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // Well below the 5 seconds a set waits for a lock, with some room for a slow machine.
    EXPECT_LT(waited, 4.0);
    EXPECT_EQ(out.ret, -1);
    EXPECT_EQ(out.err, 0xDC00u);
    // The refusal covers the whole set: carol's entry is valid but keeps the code of an entry not
    // processed.
    EXPECT_EQ(out.codes, (std::vector<uint32_t>{0x2A00, 0x2A00}));
    EXPECT_EQ(ReadFile("/etc/shadow"), shadow);
    // Both plugin runs could take lock_pw, so the set does not hold it while plugins run, and a
    // plugin may use the account files itself.
    EXPECT_EQ(ReadFile("/tmp/plugin_lock"), "--pre got\n--post got\n");
    const auto calls = orvatest::PluginActionCalls(plugin);
    // The call after the set is made for a refused set too, and it is told the result and the code
    // of each entry.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].env.at("RESULT"), "-1");
    EXPECT_EQ(calls[1].env.at("USER_OP_RESULT_2"), "0x2A00");
}

// Two processes, each expiring one of the two administrators at the same
// moment: one of them is refused. A set that ran out of its 5 seconds for a
// lock under load (0x0400) leaves the round open: never both expired, but
// the race is run again.
TEST(UserSet, ConcurrentSetsNeverExpireBothAdministrators)
{
    int cDecided = 0;
    // Goes on until four rounds are decided, with at most twelve tries, so a loaded machine cannot
    // keep the test running forever.
    for (int round = 0; round < 12 && cDecided < 4; round++) {
        SCOPED_TRACE(round);
        SetUpUserSet();
        ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t rgPid[2];
        const char *rgName[2] = {"admin", "alice"};
        // The records are read (and the caches built) before the race.
        ORVAUSER *rgpUsers[2] = {StoredUser(rgName[0]), StoredUser(rgName[1])};
        ASSERT_NE(rgpUsers[0], nullptr);
        ASSERT_NE(rgpUsers[1], nullptr);
        for (int i = 0; i < 2; i++) {
            rgPid[i] = fork();
            if (rgPid[i] == 0) {
                // Each child closes its own write end; otherwise its read below would never see
                // the end of the pipe.
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);
                ORVAUSER *pUser = rgpUsers[i];
                ORVAUserFree(rgpUsers[1 - i]);
                pUser->expireDay = 1;
                const Outcome out = Set({{rgName[i], pUser}});
                // Exit codes: 0 stored, 1 refused as the last administrator, 3 out of lock time, 2
                // anything else, which fails the test.
                _exit(out.ret == 0 ? 0 : out.err == 0xDC00 ? 1 : out.err == 0x0400 ? 3 : 2);
            }
        }
        ORVAUserFree(rgpUsers[0]);
        ORVAUserFree(rgpUsers[1]);
        close(go[0]);
        // Nothing is ever written to the pipe. Closing the last write end ends both blocked reads
        // together, which starts the two sets as close to each other as possible.
        close(go[1]);
        int rgStatus[2];
        for (int i = 0; i < 2; i++) {
            waitpid(rgPid[i], &rgStatus[i], 0);
            ASSERT_TRUE(WIFEXITED(rgStatus[i]));
        }
        const int a = WEXITSTATUS(rgStatus[0]);
        const int b = WEXITSTATUS(rgStatus[1]);
        EXPECT_FALSE(a == 0 && b == 0);
        EXPECT_NE(a, 2);
        EXPECT_NE(b, 2);
        // Checked before undecided rounds are skipped, because at least one valid administrator
        // has to be left in those as well.
        EXPECT_GE(ORVAGroupTotalValidLocalAdmin(), 1);
        if (a == 3 || b == 3) {
            continue;
        }
        cDecided++;
        // With 2 and 3 ruled out, a sum of 1 means that one set was stored and the other refused.
        EXPECT_EQ(a + b, 1) << a << " " << b;
        EXPECT_EQ(ORVAGroupTotalValidLocalAdmin(), 1);
    }
    // Rounds that ran out of lock time prove nothing about the refusal, so at least one has to be
    // decided.
    EXPECT_GE(cDecided, 1) << "every round ran out of its lock time";
}

TEST(UserSet, CallerHoldingLockPwSharedIsRefusedAndKeepsIt)
{
    SetUpUserSet();
    const std::string passwd = ReadFile("/etc/passwd");
    // The caller holds the lock only shared, and the set fails with 0x0400 rather than turning it
    // into an exclusive one behind the caller's back.
    ASSERT_EQ(OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_SH, 5), 0);
    const Outcome out = Set({{nullptr, NewUser("carol")}});
    EXPECT_EQ(out.ret, -1);
    EXPECT_EQ(out.err, 0x0400u);
    EXPECT_EQ(out.codes, (std::vector<uint32_t>{0x2A00}));
    // The caller's lock must survive the refused set, while lock_gr must not stay taken by it.
    EXPECT_FALSE(FreeElsewhere("/tmp/lock/lock_pw"));
    EXPECT_TRUE(FreeElsewhere("/tmp/lock/lock_gr"));
    EXPECT_EQ(OLIBCFileUnlock(ORVA_LOCK_PW), 0);
    // One unlock is enough to free the file, so the refused set has left no further hold on it in
    // this process.
    EXPECT_TRUE(FreeElsewhere("/tmp/lock/lock_pw"));
    EXPECT_EQ(ReadFile("/etc/passwd"), passwd);
}

TEST(UserSet, PluginEnvironments)
{
    SetUpUserSet();
    // bob starts out expired, so that setting -1 below really changes his state and is reported as
    // "enabled".
    ShadowExpire("bob", "1");
    // The plugin fails before the set, yet the set returns 0: a failing --pre run does not stop
    // it.
    const std::string plugin = orvatest::InstallPlugin("user_set", "rec", "1.0",
                                                       "[ \"$1\" = --pre ] && exit 1; exit 0");
    ORVAUSER *pBob = StoredUser("bob");
    ASSERT_NE(pBob, nullptr);
    pBob->expireDay = -1;
    ORVAUSER *pAlice = StoredUser("alice");
    ASSERT_NE(pAlice, nullptr);
    pAlice->expireDay = 1;
    std::string longName;
    // 64 characters of two bytes each make a name of 128 bytes, which has to reach the plugin
    // uncut.
    for (int i = 0; i < 64; i++) {
        longName += "\xC3\xA9";  // é
    }
    const Outcome out = Set({{nullptr, NewUser(longName.c_str())}, {"bob", pBob}, {"alice", pAlice}});
    ASSERT_EQ(out.ret, 0) << std::hex << out.err;
    const auto calls = orvatest::PluginActionCalls(plugin);
    ASSERT_EQ(calls.size(), 2u);
    const auto &pre = calls[0].env;
    const auto &post = calls[1].env;
    EXPECT_EQ(calls[0].argv.back(), "--pre");
    EXPECT_EQ(pre.at("NITEMS"), "3");
    EXPECT_EQ(pre.at("RESULT"), "0");
    // Before the set each entry still has the code for not processed, and the expiry state is not
    // there yet.
    EXPECT_EQ(pre.at("USER_OP_RESULT_1"), "0x2A00");
    EXPECT_EQ(pre.count("EXPIRE_STATE_1"), 0u);
    EXPECT_EQ(pre.at("USER_NAME_1"), longName);
    // This is 0xFFFFFFFF printed unsigned: no uid has been chosen yet. The call after the set gets
    // the real one, 1031.
    EXPECT_EQ(pre.at("UID_1"), "4294967295");
    // A new user has no old name, so the variable is left out, not passed empty.
    EXPECT_EQ(pre.count("ORIGIN_USER_NAME_1"), 0u);
    EXPECT_EQ(pre.at("ORIGIN_USER_NAME_2"), "bob");
    EXPECT_EQ(pre.at("USER_EXPIRE_3"), "1");
    EXPECT_EQ(calls[1].argv.back(), "--post");
    EXPECT_EQ(post.at("RESULT"), "0");
    EXPECT_EQ(post.at("USER_OP_RESULT_1"), "0x0000");
    EXPECT_EQ(post.at("USER_NAME_1"), longName);
    EXPECT_EQ(post.at("UID_1"), "1031");
    EXPECT_EQ(post.count("ORIGIN_USER_NAME_1"), 0u);
    // The state tells what the set changed, not what the account is: the new user is "unchanged",
    // bob goes from day 1 to -1 and is "enabled", alice gets day 1 and is "disabled".
    EXPECT_EQ(post.at("EXPIRE_STATE_1"), "unchanged");
    EXPECT_EQ(post.at("EXPIRE_STATE_2"), "enabled");
    EXPECT_EQ(post.at("EXPIRE_STATE_3"), "disabled");
    EXPECT_EQ(post.at("USER_EXPIRE_2"), "-1");
}

TEST(UserSet, RealClientsReadTheFiles)
{
    if (access("/usr/sbin/pwck", X_OK) != 0 || access("/usr/sbin/grpck", X_OK) != 0 ||
        access("/usr/bin/getent", X_OK) != 0) {
        GTEST_SKIP() << "pwck, grpck (passwd) or getent (libc-bin) is not installed";
    }
    SetUpUserSet();
    ORVAUSER *pBob = StoredUser("bob");
    ASSERT_NE(pBob, nullptr);
    ORVAUSER *pRenamed = NewUser("robert", 1027, pBob->szPassword);
    ORVAUserFree(pBob);
    ASSERT_EQ(Set({{nullptr, NewUser("carol", 0xFFFFFFFFu, "n3w Secret")}, {"bob", pRenamed}}).ret, 0);
    std::string out;
    // With -r pwck only reads, so it reports what is wrong with the files and repairs nothing.
    EXPECT_EQ(orvatest::RunProgram({"/usr/sbin/pwck", "-r", "-q"}, &out), 0) << out;
    // grpck on copies: the gid index line is this system's own, and the
    // group shadow file is not kept here.
    std::string group;
    std::string gshadow;
    std::istringstream lines(ReadFile("/etc/group"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        group += line + "\n";
        const size_t c1 = line.find(':');
        // Makes the matching group shadow line from the name and the members, since grpck compares
        // the two files: "staff:x:65537:alice,robert" gives "staff:!::alice,robert".
        gshadow += line.substr(0, c1) + ":!::" + line.substr(line.rfind(':') + 1) + "\n";
    }
    WriteFile("/tmp/group.check", group, 0644);
    WriteFile("/tmp/gshadow.check", gshadow, 0600);
    EXPECT_EQ(orvatest::RunProgram({"/usr/sbin/grpck", "-r", "/tmp/group.check", "/tmp/gshadow.check"}, &out), 0)
        << out << group;
    EXPECT_NE(group.find("robert"), std::string::npos) << group;
    // "-s files" limits the lookup to the passwd file, so no other name service can give the
    // answer.
    EXPECT_EQ(orvatest::RunProgram({"/usr/bin/getent", "-s", "files", "passwd", "robert"}, &out), 0);
    EXPECT_EQ(out.rfind("robert:x:1027:100:", 0), 0u) << out;
    const std::string shadow = LineOf("/etc/shadow", "carol");
    // The hash starts behind the six characters of "carol:" and runs to the next colon.
    const std::string hash = shadow.substr(6, shadow.find(':', 6) - 6);
    ASSERT_EQ(hash.rfind("$1$", 0), 0u) << shadow;
    // crypt_r needs its work area zeroed before the first use. The stored hash also serves as the
    // setting, since it holds the method and the salt, so the right password gives back the very
    // same text.
    struct crypt_data data = {};
    const char *szCrypt = crypt_r("n3w Secret", hash.c_str(), &data);
    ASSERT_NE(szCrypt, nullptr);
    EXPECT_EQ(std::string(szCrypt), hash);
}
