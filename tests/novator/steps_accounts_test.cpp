// The user, group, application-privilege and Samba password steps.
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../novator/lib/accounts/accounts_internal.h"
#include "../account/account_test_util.h"
#include "../share/share_test_util.h"
#include "accountset/user_set_test_util.h"
#include "accounts_fixture.h"
#include "file_snapshot.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/file.h"
#include "orva/group_lookup.h"
#include "orva/log.h"
#include "orva/user_files.h"
#include "sandbox/disk_harness.h"
#include "sandbox/group_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/service_harness.h"
#include "step_passes.h"

using namespace orvatest;
using namespace accountsfixture;

namespace {

// A passwd file naming every member the group cases use, for grpck.
void MemberUsers()
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string shadow = "root:*:20000:0:99999:7:::\n";
    int uid = 1100;
    // grpck reports a group member that has no user entry, so each name in the smmsp cases gets a
    // passwd and a shadow line here, with uids counting up from 1100.
    for (const char *szName : {"a", "b", "x", "sysadmin", "admin", "nobody"}) {
        passwd += std::string(szName) + ":x:" + std::to_string(uid++) + ":100::/:/bin/sh\n";
        shadow += std::string(szName) + ":*:20000:0:99999:7:::\n";
    }
    WriteFile(kPasswd, passwd, 0644);
    WriteFile(kShadow, shadow, 0600);
}

// The smmsp text stands between two other lines, so a rewrite that harms its neighbours shows up.
// The caller supplies the newline; an empty string leaves the line out altogether.
std::string Group(const std::string &smmsp)
{
    return "root:x:0:\n" + smmsp + "users:x:100:a\n";
}

}  // namespace

// The cases fix where admin is put: right before nobody wherever that stands, so "nobody,b"
// becomes "admin,nobody,b", and at the end when nobody is not a member. "sysadmin" must not be
// taken for admin, so names have to be compared whole. A line that already has admin gives -1 and
// a missing line gives 0, both without a change to the file.
TEST(StepSmmspGroup, AdminJoinsBeforeNobody)
{
    struct Case {
        const char *szOld;  // the smmsp line
        int ret;
        const char *szNew;  // nullptr: the file stays byte-identical
    };
    const Case cases[] = {
        {"smmsp:x:25:a,nobody", 0, "smmsp:x:25:a,admin,nobody"},
        {"smmsp:x:25:nobody", 0, "smmsp:x:25:admin,nobody"},
        {"smmsp:x:25:nobody,b", 0, "smmsp:x:25:admin,nobody,b"},
        {"smmsp:x:25:", 0, "smmsp:x:25:admin"},
        {"smmsp:x:25:sysadmin,x", 0, "smmsp:x:25:sysadmin,x,admin"},
        {"smmsp:x:25:a,admin,nobody", -1, nullptr},
        {"", 0, nullptr},
    };
    MemberUsers();
    const bool fCheck = CheckersInstalled();
    for (const Case &c : cases) {
        const std::string old = Group(*c.szOld != '\0' ? std::string(c.szOld) + "\n" : "");
        WriteFile(kGroup, old, 0644);
        // Taken before the step, so that messages logged by earlier cases cannot satisfy the
        // checks of this one.
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateSmmspGroup(), c.ret) << c.szOld;
        EXPECT_EQ(ReadFile(kGroup), c.szNew == nullptr ? old : Group(std::string(c.szNew) + "\n")) << c.szOld;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateSmmspGroup, err=" + std::to_string(c.ret)))
            << c.szOld;
        // The missing line is still logged as a failed read, although the step's own result is 0.
        if (*c.szOld == '\0') {
            EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> OLIBCFileGetLine() failed! file=[/etc/group] "
                                        "key=[smmsp:] errno=[0x2000]"));
        }
        std::string out;
        if (fCheck) {
            EXPECT_EQ(GrpckStatus(&out), 0) << c.szOld << "\n" << out;
        }
    }
    // The skip comes after the loop, so the file and log checks have run for every case even where
    // grpck is absent.
    if (!fCheck) {
        GTEST_SKIP() << "pwck, grpck (passwd) or getent (libc-bin) is not installed: results not checked by grpck";
    }
}

// The new group file takes its place by a rename, and that rename is made to fail. The step must
// return -1 and leave the old text whole, since a half-written group file would lose groups.
TEST(StepSmmspGroup, FailedRewriteKeepsTheFile)
{
    const std::string old = Group("smmsp:x:25:a,nobody\n");
    WriteFile(kGroup, old, 0644);
    FaultAdd(FK_OP_RENAME, "/etc/group*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateSmmspGroup(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kGroup), old);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> OLIBCFileSetLine() write /etc/group failed! key=[smmsp:] "
                                "errno=[0x2800]"));
    // An unreadable group file is a failure too, not a missing line.
    unlink(kGroup);
    // A directory in place of the file makes reading fail for root as well, which taking away
    // permission bits would not do.
    mkdir(kGroup, 0755);
    EXPECT_EQ(UpdateSmmspGroup(), -1);
}

// The converted file is compared whole, and both log lines are checked: the one of the inner
// conversion and the one of the step.
TEST(StepOrvaUserConf, OneLinePerUserAboveGuest)
{
    LayOldAccounts();
    // A tight umask would leave a newly created file at 0600. The 0644 expected below therefore
    // shows that the step sets the mode itself.
    const mode_t old = umask(077);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateUserConfInit(), 0);
    umask(old);
    EXPECT_EQ(ReadFile(kOrvaUser), kConvertedOrvaUser);
    EXPECT_EQ(FileMode(kOrvaUser), 0644u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UPDTOrvaUserConfInit, ret: 0"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateUserConfInit, err: 0"));
}

TEST(StepOrvaUserConf, MissingFileIsMade)
{
    // A unit from before the file existed: the user database cannot be built
    // without it.
    LayOldAccounts();
    unlink(kOrvaUser);
    // The first run fails at the rename. Since there was no file before, there must be none
    // afterwards either, not an empty or partial one that a later run would take for the real
    // list.
    FaultAdd(FK_OP_RENAME, "/etc/orvauser.conf*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateUserConfInit(), -1);
    FaultClearAll();
    EXPECT_FALSE(FileExists(kOrvaUser));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> get user uid failed. errno=5"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateUserConfInit, err: -1"));

    const mode_t old = umask(077);
    // With the fault gone, one call makes the file and a second must leave every account path as
    // it was, which covers both the creation and the repeat over an existing file.
    const novatortest::TwoPasses passes = novatortest::RunStepTwice(UpdateUserConfInit, AccountPaths());
    umask(old);
    EXPECT_EQ(passes.first, 0);
    EXPECT_EQ(passes.second, 0);
    EXPECT_EQ(passes.Diff(), "");
    EXPECT_EQ(ReadFile(kOrvaUser), "alice:11:alice@mail.test\nbob:11:\n");
    // lstat does not follow links, so a symbolic link in place of the file would fail the regular
    // file check.
    struct stat st = {};
    ASSERT_EQ(lstat(kOrvaUser, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    uint32_t uid = 0;
    uint32_t gid = 0;
    // Looks bob up through the library once the new file is there, which shows that the user
    // database can now be built and gives the ids of his passwd line.
    EXPECT_EQ(ORVAUserGetUGID("bob", &uid, &gid), 0);
    EXPECT_EQ(uid, 1027u);
    EXPECT_EQ(gid, 100u);
    if (!CheckersInstalled()) {
        GTEST_SKIP() << "pwck, grpck (passwd) or getent (libc-bin) is not installed";
    }
    std::string out;
    // The home is still "/home/alice", because moving homes is the work of another step and this
    // one leaves the passwd file alone.
    EXPECT_EQ(RunProgram({"/usr/bin/getent", "-s", "files", "passwd", "alice"}, &out), 0);
    EXPECT_EQ(out, "alice:x:1026:100::/home/alice:/sbin/nologin\n");
}

// A flush that fails means the new text may not be complete. The step has to give up before the
// old file is replaced, so the old content is expected byte for byte.
TEST(StepOrvaUserConf, FlushFaultKeepsTheOldFile)
{
    LayOldAccounts();
    const std::string old = ReadFile(kOrvaUser);
    FaultAdd(FK_OP_FLUSH, "/etc/orvauser.conf*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateUserConfInit(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kOrvaUser), old);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits>  Create /etc/orvauser failed."));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateUserConfInit, err: -1"));
}

// Homes move for admin, alice and bob only; root, daemon, guest and nobody keep theirs. Two users
// come from a second name service source and must not end up in the file, which would turn domain
// accounts into local ones.
TEST(StepPasswdRewrite, HomesMovedDomainUsersLeftOut)
{
    LayOldAccounts();
    // The C library loads libnss_fixture.so.2 for the service called "fixture" in nsswitch.conf.
    // From then on a walk over all users also returns the two names laid in
    // "/etc/nssfixture/passwd".
    WriteFile("/lib/x86_64-linux-gnu/libnss_fixture.so.2", ReadFile(ORVA_TEST_NSS_FIXTURE), 0644);
    WriteFile("/etc/nsswitch.conf", "passwd: files fixture\ngroup: files\nshadow: files\n", 0644);
    WriteFile("/etc/nssfixture/passwd",
              "DOM\\alice:x:5001:5002:Alice:/home/DOM/alice:/bin/sh\n"
              "bob@example:x:5003:5002:Bob:/home/bob@example:/bin/sh\n",
              0644);
    // Daemon is put ahead of root, so that the order of the lines is checked too and not just
    // their content. Its shadow line is added as well, since pwck checks the two files against
    // each other.
    WriteFile(kPasswd, "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n" + ReadFile(kPasswd), 0644);
    WriteFile(kShadow, "daemon:*:20000:0:99999:7:::\n" + ReadFile(kShadow), 0600);
    const mode_t old = umask(077);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdatePasswdUserHomePathSet(), 0);
    umask(old);
    EXPECT_EQ(ReadFile(kPasswd), "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                                 "root:x:0:0:root:/root:/bin/sh\n"
                                 "admin:x:1024:100::/var/services/homes/admin:/sbin/nologin\n"
                                 "guest:x:1025:100::/home/guest:/sbin/nologin\n"
                                 "alice:x:1026:100::/var/services/homes/alice:/sbin/nologin\n"
                                 "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n"
                                 "nobody:x:99:100:nobody:/:/sbin/nologin\n");
    EXPECT_EQ(FileMode(kPasswd), 0644u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UPDTpasswdRewrite, ret: 0"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdatePasswdUserHomePathSet, err: 0"));
    if (!CheckersInstalled()) {
        GTEST_SKIP() << "pwck, grpck (passwd) or getent (libc-bin) is not installed";
    }
    // The fixture source is switched off before pwck runs, so the check sees the accounts of the
    // files and no domain users.
    FilesOnlyNameService();
    std::string out;
    EXPECT_EQ(PwckStatus(&out), 0) << out;
}

// Two ways to fail, both of which must leave the file as it was: a sync error while the new file
// is written, and an account line too long to be read. In the second case dave, who stands behind
// carol's 5000 character field, is the account a careless rewrite would drop.
TEST(StepPasswdRewrite, FailuresLeaveTheFile)
{
    LayOldAccounts();
    const std::string old = ReadFile(kPasswd);
    FaultAdd(FK_OP_FSYNC, "/etc/passwd*", 1, EIO, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdatePasswdUserHomePathSet(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kPasswd), old);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Rewrite /etc/passwd user home failed."));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UPDTpasswdRewrite, ret: -1"));
    // A line the walk's buffer cannot hold ends the walk early: written from
    // there, the file would lose every account after it.
    const std::string longer = old + "carol:x:1028:100:" + std::string(5000, 'c') + ":/home/carol:/bin/sh\n" +
                               "dave:x:1029:100::/home/dave:/bin/sh\n";
    WriteFile(kPasswd, longer, 0644);
    mark = SyslogMark();
    EXPECT_EQ(UpdatePasswdUserHomePathSet(), -1);
    EXPECT_EQ(ReadFile(kPasswd), longer);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdatePasswdUserHomePathSet, err: -1"));
}

namespace {

// The uid a name has in the files, through the real C library.
std::string GetentLine(const char *szDb, const std::string &name)
{
    // Gives the whole first line of the answer without its newline. A name that is not found gives
    // "", from which Field also makes "", so a missing account fails a comparison instead of
    // crashing the test.
    std::string out;
    if (RunProgram({"/usr/bin/getent", "-s", "files", szDb, name}, &out) != 0) {
        return "";
    }
    return out.substr(0, out.find('\n'));
}

// Fields count from 0. For "http:x:102:" and n = 2, `at` moves from 0 to 5 to 7, the next colon is
// at 10, and the three characters between are "102". A line with too few colons gives "". For the
// last field no colon follows, and substr then takes all that is left.
std::string Field(const std::string &line, int n)
{
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; i++) {
        at = line.find(':', at);
        at = at == std::string::npos ? at : at + 1;
    }
    return at == std::string::npos ? "" : line.substr(at, line.find(':', at) - at);
}

void SetUpRenewal(const std::vector<orvatest::AccountUser> &users)
{
    usersettest::SetUpUserSet(users, usersettest::kGroup);
    FilesOnlyNameService();
    InstallServiceStandIns();
}

}  // namespace

// Uid 1022 and the gid 102 of group http have to change, while the account named "system" at 1023
// keeps its line. The new uid must be the same in the library's lookup, in the C library's and in
// the file itself, since a cache left behind would let them differ.
TEST(StepRenewUidGid, ReservedIdsGetNewOnes)
{
    if (!CheckersInstalled()) {
        GTEST_SKIP() << "pwck, grpck (passwd) or getent (libc-bin) is not installed";
    }
    std::vector<orvatest::AccountUser> users = usersettest::Users();
    // The copies land at indexes 3 and 4, so the lines below depend on Users() returning exactly
    // three accounts.
    users.push_back(users[2]);
    users[3].name = "olduid";
    users[3].uid = 1022;
    users.push_back(users[2]);
    users[4].name = "system";
    users[4].uid = 1023;
    SetUpRenewal(users);
    EnvDaemon daemon;
    const size_t mark = SyslogMark();
    // The logged lines are printed on failure, because the return value alone does not tell which
    // part of the renewal failed.
    EXPECT_EQ(UpdateRenewUidGid(), 0) << testing::PrintToString(SyslogTextsSince(mark));
    uint32_t uid = 0;
    uint32_t gid = 0;
    ASSERT_EQ(ORVAUserGetUGID("olduid", &uid, nullptr), 0);
    EXPECT_NE(uid, 1022u);
    EXPECT_EQ(Field(GetentLine("passwd", "olduid"), 2), std::to_string(uid));
    EXPECT_EQ(Field(usersettest::LineOf(kPasswd, "olduid"), 2), std::to_string(uid));
    EXPECT_EQ(usersettest::LineOf(kPasswd, "system"), PasswdLine(users[4]));
    ASSERT_EQ(ORVAGroupGetGID("http", &gid), 0);
    EXPECT_NE(gid, 102u);
    EXPECT_EQ(Field(GetentLine("group", "http"), 2), std::to_string(gid));
    std::string out;
    EXPECT_EQ(PwckStatus(&out), 0) << out;
}

// A renewed uid shared with another account would give one user the other's files. Accounts fill
// 1022 to 1030 without a gap, and the stored index points past them, into them, at the ring's end,
// or is missing. Whichever way the search starts, it has to pass over the taken uids and end on
// one that nobody holds.
TEST(StepRenewUidGid, RenewedUidIsHeldByNoOtherAccount)
{
    struct Case {
        const char *szWhat;
        long long index;    // the uid index line's number, -1: no line
        bool fStaleCache;   // a cache built before "/etc/passwd" gained a user at 1031
        bool fTwoReserved;  // a second user at the reserved uid, none at 1023
    };
    const Case cases[] = {
        {"no index line", -1, false, false},
        {"index past every uid", 1030, false, false},
        {"index naming a taken uid", 1026, false, false},
        {"index naming the first ring uid", 1024, false, false},
        {"index at the ring's end", 5120, false, false},
        {"index naming the reserved uid", 1022, false, false},
        {"index naming the uid after it", 1023, false, false},
        {"no index line, stale cache", -1, true, false},
        {"index, stale cache", 1030, true, false},
        {"two users at the reserved uid, index naming it", 1022, false, true},
    };
    for (const Case &c : cases) {
        std::vector<orvatest::AccountUser> users;
        for (uint32_t uid = 1022; uid <= 1030; uid++) {
            orvatest::AccountUser u;
            u.name = uid == 1022 ? "olduid" : "u" + std::to_string(uid);
            u.uid = uid;
            users.push_back(u);
        }
        // The account at index 1 held uid 1023. Replacing it with a copy of the first puts two
        // users at 1022 and leaves 1023 free, which tempts a search that starts there; the result
        // must still be 1024 or more.
        if (c.fTwoReserved) {
            users[1] = users[0];
            users[1].name = "olduid2";
        }
        SetUpRenewal(users);
        orvatest::WriteAccountFiles(users, c.index);
        // The times are set to a known value, so that whether a cache counts as current depends on
        // the times given here and not on how fast the test runs.
        orvatest::SetAccountTimes(accounttest::kT0);
        if (c.fStaleCache) {
            uint32_t uid = 0;
            // This lookup builds the cache while 1031 is still free. The user "late" then takes
            // 1031 in the files alone, so a step that trusts the cache would hand out the same uid
            // a second time.
            ASSERT_EQ(ORVAUserGetUGID("u1030", &uid, nullptr), 0) << c.szWhat;
            WriteFile(kPasswd, ReadFile(kPasswd) + "late:x:1031:100::/home/late:/sbin/nologin\n", 0644);
            WriteFile(kShadow, ReadFile(kShadow) + "late:*:20000:0:99999:7:::\n", 0600);
            // The later time marks the files as changed since the cache was built, even when both
            // were written within the same second.
            orvatest::SetMTime(kPasswd, accounttest::kT0 + 100);
            orvatest::SetMTime(kShadow, accounttest::kT0 + 100);
        }
        EnvDaemon daemon;
        EXPECT_EQ(UpdateRenewUserUid(), 0) << c.szWhat;
        const std::string passwd = ReadFile(kPasswd);
        for (const char *szRenewed : {"olduid", "olduid2"}) {
            if (!c.fTwoReserved && std::string(szRenewed) == "olduid2") {
                continue;
            }
            const std::string renewed = Field(usersettest::LineOf(kPasswd, szRenewed), 2);
            ASSERT_NE(renewed, "") << c.szWhat << "\n" << passwd;
            EXPECT_GE(std::stoul(renewed), 1024u) << c.szWhat << "\n" << passwd;
            std::istringstream lines(passwd);
            for (std::string line; std::getline(lines, line);) {
                // The colon belongs to the match: without it "olduid" would also skip the line of
                // "olduid2", and two accounts renewed to the same uid would go unnoticed.
                if (line.rfind(std::string(szRenewed) + ":", 0) != 0) {
                    EXPECT_NE(Field(line, 2), renewed) << c.szWhat << "\n" << passwd;
                }
            }
            // The lookup after the step must give the new uid, so the cache cannot still be
            // answering with the old one.
            uint32_t uid = 0;
            EXPECT_EQ(ORVAUserGetUGID(szRenewed, &uid, nullptr), 0) << c.szWhat;
            EXPECT_EQ(std::to_string(uid), renewed) << c.szWhat;
        }
    }
}

// Both extra users have the same unusable gid, but only "gone" sits at a reserved uid. Its lines
// leave the passwd, Samba and privilege files, while "kept" at 1040 is logged as unreadable and
// otherwise left alone. The step still returns 0, so one such account does not hold up the rest.
TEST(StepRenewUidGid, UnreadableUserLosesItsReservedLine)
{
    // A gid the account service cannot hand out makes the ids unreadable.
    std::vector<orvatest::AccountUser> users = usersettest::Users();
    for (const auto &[name, uid] : {std::pair{"gone", 1022u}, std::pair{"kept", 1040u}}) {
        orvatest::AccountUser u = users[2];
        u.name = name;
        u.uid = uid;
        u.gid = 0xFFFFFFFFu;
        u.apps = {"ORVA.FTP"};
        users.push_back(u);
    }
    SetUpRenewal(users);
    // The files as a dump writes them: privilege lines under upper-cased names.
    WriteFile(kAppPriv, "GONE:ORVA.FTP\nKEPT:ORVA.FTP\n", 0644);
    EnvDaemon daemon;
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRenewUserUid(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> get uid/gid failed for gone."));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> get uid/gid failed for kept."));
    const std::string passwd = ReadFile(kPasswd);
    EXPECT_EQ(passwd.find("gone:"), std::string::npos) << passwd;
    EXPECT_NE(passwd.find("kept:x:1040:"), std::string::npos) << passwd;
    EXPECT_EQ(usersettest::LineOf(kSmbPasswd, "gone"), "");
    // The privilege file has the name in capitals while passwd has it in small letters, so the
    // removal must match the name without regard to case.
    EXPECT_EQ(usersettest::LineOf(kAppPriv, "GONE"), "");
    EXPECT_NE(usersettest::LineOf(kSmbPasswd, "kept"), "");
    EXPECT_EQ(usersettest::LineOf(kAppPriv, "KEPT"), "KEPT:ORVA.FTP");
}

// The new lines go in front of the old ones and the old text follows unchanged, so each expected
// file is the new lines plus the content read before the run. The maildrop entry is a group only,
// with no user line.
TEST(StepCreatePostbayUsers, MissingAccountsGoFirst)
{
    LayOldAccounts();
    const std::string group = ReadFile(kGroup);
    const std::string passwd = ReadFile(kPasswd);
    const std::string shadow = ReadFile(kShadow);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateCreatePostbayUsers(), 0);
    EXPECT_EQ(ReadFile(kGroup), "dovecot:x:143:dovecot\nmaildrop:x:126:\npostfix:x:125:postfix\n" + group);
    EXPECT_EQ(ReadFile(kPasswd), "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n"
                                 "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin\n" +
                                     passwd);
    EXPECT_EQ(ReadFile(kShadow), "dovecot:*:10933:0:99999:7:::\npostfix:*:10933:0:99999:7:::\n" + shadow);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateCreatePostbayUsers, err: 0"));
    if (CheckersInstalled()) {
        std::string out;
        EXPECT_EQ(PwckStatus(&out), 0) << out;
        EXPECT_EQ(GrpckStatus(&out), 0) << out;
    }

    // Groups present: only the user lines.
    LayOldAccounts();
    // Rebuilt from the plain files laid again above, so the first half leaves nothing behind.
    // Groups that exist must not be added twice, while the missing users are still made.
    const std::string withGroups = "dovecot:x:143:dovecot\nmaildrop:x:126:\npostfix:x:125:postfix\n" + group;
    WriteFile(kGroup, withGroups, 0644);
    EXPECT_EQ(UpdateCreatePostbayUsers(), 0);
    EXPECT_EQ(ReadFile(kGroup), withGroups);
    EXPECT_EQ(ReadFile(kShadow), "dovecot:*:10933:0:99999:7:::\npostfix:*:10933:0:99999:7:::\n" + shadow);
    if (!CheckersInstalled()) {
        GTEST_SKIP() << "pwck, grpck (passwd) or getent (libc-bin) is not installed";
    }
    std::string out;
    EXPECT_EQ(PwckStatus(&out), 0) << out;
    EXPECT_EQ(GrpckStatus(&out), 0) << out;
}

// A run cut between a user's passwd line and its shadow line: the next run
// adds the shadow line alone.
TEST(StepCreatePostbayUsers, AUserWithoutItsShadowLineGetsIt)
{
    LayOldAccounts();
    const std::string group = "dovecot:x:143:dovecot\nmaildrop:x:126:\npostfix:x:125:postfix\n" + ReadFile(kGroup);
    const std::string passwd = "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n"
                               "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin\n" +
                               ReadFile(kPasswd);
    const std::string shadow = ReadFile(kShadow);
    WriteFile(kGroup, group, 0644);
    WriteFile(kPasswd, passwd, 0644);
    // Postfix has its shadow line and dovecot does not, although both are in passwd. The step must
    // check each file for each user on its own: going by passwd alone would leave dovecot without
    // a shadow line, and adding both would repeat postfix.
    WriteFile(kShadow, "postfix:*:10933:0:99999:7:::\n" + shadow, 0600);
    EXPECT_EQ(UpdateCreatePostbayUsers(), 0);
    EXPECT_EQ(ReadFile(kGroup), group);
    EXPECT_EQ(ReadFile(kPasswd), passwd);
    EXPECT_EQ(ReadFile(kShadow), "dovecot:*:10933:0:99999:7:::\npostfix:*:10933:0:99999:7:::\n" + shadow);
}

namespace {

// The name "administrators" is taken by a group with gid 100001, and the first name to move it to,
// "administrators1", is taken as well. The group therefore has to become "administrators2", which
// shows that the search goes on past a used name.
const char kAdminGroups[] =
    "#$_@GID__INDEX@_$100002$\n"
    "root:x:0:\n"
    "users:x:100:alice,bob\n"
    "administrators:x:100001:bob\n"
    "administrators1:x:100002:\n";

void SetUpAdminGroups(const std::string &group)
{
    sharetest::SetUpShares("[global]\n\tworkgroup=WORK\n");
    // Group databases left by an earlier setup would answer with old groups, so they are removed
    // before the new group file is written.
    for (int i = 0; i < 3; i++) {
        unlink(GroupDBPath(ORVA_GROUPDB_BASE, i).c_str());
    }
    WriteGroupFiles(group, "users:System default group\n", accounttest::kT0);
    FilesOnlyNameService();
    InstallServiceStandIns();
}

}  // namespace

// The group in the way keeps its gid and its member bob under the new name, so files owned by
// 100001 still belong to the same group. Only then is the local group added with gid 101 and admin
// as its member, together with its description line.
TEST(StepAddAdminGroup, DomainGroupMovesAsideLocalGroupAppended)
{
    SetUpAdminGroups(kAdminGroups);
    // Removed so that the check further down shows the step making this file and not merely
    // finding it.
    unlink(kAppPriv);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateAddAdminGroup(), 0) << testing::PrintToString(SyslogTextsSince(mark));
    const std::string group = ReadFile(kGroup);
    EXPECT_EQ(usersettest::LineOf(kGroup, "administrators2"), "administrators2:x:100001:bob") << group;
    // The search for a newline starts one character before the final one, so it finds the end of
    // the line before, and what follows is the last line. The new group has to be appended there
    // and not put in front.
    EXPECT_EQ(group.substr(group.rfind('\n', group.size() - 2) + 1), "administrators:x:101:admin\n") << group;
    const std::string desc = ReadFile(kGroupDesc);
    EXPECT_EQ(desc.substr(desc.rfind('\n', desc.size() - 2) + 1), "administrators:System default admin group\n");
    EXPECT_TRUE(FileExists(kAppPriv));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateAddAdminGroup, err: 0"));
    // The event of the move, in the class-2 log (kept in the file of class 1).
    char szLog[64] = {};
    ASSERT_EQ(ORVALogFilePathGet(1, szLog, sizeof(szLog)), 0);
    const std::string log = ReadFile(szLog);
    EXPECT_NE(log.find(std::string("\x11\x80\x06\x02", 4)), std::string::npos);
    EXPECT_NE(log.find("administrators2"), std::string::npos);
    if (CheckersInstalled()) {
        EXPECT_EQ(Field(GetentLine("group", "administrators"), 2), "101");
    }
}

// Three situations: the local group is there and only its description is missing, the append
// fails, and the group in the way cannot be renamed. Each failure must return -1 with the group
// file unchanged.
TEST(StepAddAdminGroup, LocalGroupPresentOrAppendFails)
{
    const std::string group = "root:x:0:\nusers:x:100:admin\nadministrators:x:101:admin\n";
    SetUpAdminGroups(group);
    // Its description line is all a run cut after the group line missed.
    const std::string desc = "users:System default group\nadministrators:System default admin group\n";
    // The first run adds the missing description line; the second has to find it and must not add
    // it again.
    for (int run = 0; run < 2; run++) {
        EXPECT_EQ(UpdateAddAdminGroup(), 0);
        EXPECT_EQ(ReadFile(kGroup), group);
        EXPECT_EQ(ReadFile(kGroupDesc), desc);
    }

    const std::string without = "root:x:0:\nusers:x:100:admin\n";
    SetUpAdminGroups(without);
    // The dot in the pattern limits the fault to files named after the group file with a suffix,
    // so writing the description file is not affected.
    FaultAdd(FK_OP_FLUSH, std::string(kGroup) + ".*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateAddAdminGroup(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kGroup), without);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to OLIBCFileAddLine in to /etc/group. [0x<any>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateAddAdminGroup, err: -1"));

    // The domain-range group cannot be renamed: no gid-101 group may follow.
    SetUpAdminGroups(kAdminGroups);
    // The rename carries the rewritten group file into place. When it fails the old name stays
    // taken, and a second "administrators" line with gid 101 would leave one name with two gids.
    FaultAdd(FK_OP_RENAME, "/etc/group*", 1, EIO, 0);
    EXPECT_EQ(UpdateAddAdminGroup(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kGroup), kAdminGroups);
}

// A run cut between the group line and its description, then a whole run:
// the files of one uninterrupted run.
TEST(StepAddAdminGroup, RunCutBeforeTheDescription)
{
    const std::string without = "root:x:0:\nusers:x:100:admin\n";
    SetUpAdminGroups(without);
    ASSERT_EQ(UpdateAddAdminGroup(), 0);
    // The files of an undisturbed run are the standard for the interrupted one below, so the test
    // does not need to spell out their content.
    const novatortest::Snapshot whole = novatortest::TakeSnapshot({kGroup, kGroupDesc});
    SetUpAdminGroups(without);
    // Syncing the description fails after the group line is in place. The next run must not take
    // the existing group as a sign that all work is done.
    FaultAdd(FK_OP_FSYNC, "/etc/*group_desc*", 1, EIO, 0);
    EXPECT_EQ(UpdateAddAdminGroup(), -1);
    FaultClearAll();
    EXPECT_EQ(UpdateAddAdminGroup(), 0);
    EXPECT_EQ(novatortest::SnapshotDiff(whole, novatortest::TakeSnapshot({kGroup, kGroupDesc})), "");
}

// The second field is a sum of bits: 1 gives ORVA.FTP, 4 Tunebay, 8 Fetchbay, 16 Watchbay and 32
// WebDav. 63 is 1+2+4+8+16+32, and its bit 2 adds no id of its own. The Docbay3 id goes to each
// listed user, even with mask 0. The index line, the comment line and the admin and guest
// accounts, in whatever case, give no output line.
TEST(StepAppPrivilegeInit, MasksBecomeApplicationIds)
{
    WriteFile(kOrvaUser,
              "#$_@UID__INDEX@_$1030$\n# record user misc\n"
              "u0:0:\nu1:1:\nu4:4:m@x\nu8:8:\nu16:16:\nu32:32:\nu63:63:\nAdmin:63:\nGUEST:1:\n",
              0644);
    const char *szDoc = ":ORVA.PVB.App.Docbay3.Instance\n";
    const mode_t old = umask(077);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateOrvaUserAppPrivilegeInit(), 0);
    umask(old);
    EXPECT_EQ(ReadFile(kAppPriv),
              std::string("u0") + szDoc + "u1:ORVA.FTP" + szDoc + "u4:ORVA.PVB.Tunebay.Application" + szDoc +
                  "u8:ORVA.PVB.Fetchbay.Application" + szDoc + "u16:ORVA.PVB.Watchbay" + szDoc +
                  "u32:ORVA.WebDav" + szDoc +
                  "u63:ORVA.FTP:ORVA.PVB.Tunebay.Application:ORVA.PVB.Fetchbay.Application:ORVA.PVB.Watchbay:"
                  "ORVA.WebDav" +
                  szDoc);
    EXPECT_EQ(FileMode(kAppPriv), 0644u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateOrvaUserAppPrivilegeInit, ret: 0"));

    // A line without a colon ends the step; the old file stays.
    const std::string before = ReadFile(kAppPriv);
    // The broken line stands second, after a user that converts well, so the test would catch a
    // step that stores the part done so far.
    WriteFile(kOrvaUser, "u1:1:\nbroken\nu4:4:\n", 0644);
    EXPECT_EQ(UpdateOrvaUserAppPrivilegeInit(), -1);
    EXPECT_EQ(ReadFile(kAppPriv), before);
}

namespace {

// Joins the ids with commas in the order they are returned. No list and an empty list both give
// "", so a failed read looks like a user without ids.
std::string Ids(const char *szName)
{
    OLIBSZLIST *psl = OLIBUserPrivilegeGet(szName);
    std::string text;
    for (int i = 0; psl != nullptr && i < psl->nItem; i++) {
        text += std::string(i == 0 ? "" : ",") + OLIBCSzListGet(psl, i);
    }
    OLIBCSzListFree(psl);
    return text;
}

// One user for each situation: alice has the old id only, bob has both the old and the new one,
// and carol has neither. The first two entries of the standard users are alice and bob, which the
// checks and the erase in the test below depend on.
std::vector<orvatest::AccountUser> DocbayUsers()
{
    std::vector<orvatest::AccountUser> users = accounttest::StdUsers();
    users[0].apps = {"ORVA.Docbay", "ORVA.FTP"};
    users[1].apps = {"ORVA.Docbay", "ORVA.PVB.App.Docbay3.Instance"};
    orvatest::AccountUser carol = users[1];
    carol.name = "carol";
    carol.uid = 1028;
    carol.apps = {"ORVA.FTP"};
    users.push_back(carol);
    return users;
}

}  // namespace

// Alice's old id is replaced, bob keeps a single copy of the new id instead of getting a second,
// and carol gains nothing. Her list shows that the new id is given only in exchange for the old
// one.
TEST(StepRemoveDocbayPriv, OldIdReplacedOnce)
{
    accounttest::SetUpAccounts(DocbayUsers());
    accounttest::RemoveLiveSet();
    const size_t mark = SyslogMark();
    EXPECT_EQ(RemoveDocbayPriv(), 0);
    EXPECT_EQ(Ids("alice"), "ORVA.FTP,ORVA.PVB.App.Docbay3.Instance");
    EXPECT_EQ(Ids("bob"), "ORVA.PVB.App.Docbay3.Instance");
    EXPECT_EQ(Ids("carol"), "ORVA.FTP");
    EXPECT_EQ(usersettest::LineOf(kAppPriv, "ALICE"), "ALICE:ORVA.FTP:ORVA.PVB.App.Docbay3.Instance");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> RemoveDocbayPriv, ret: 0"));

    // Nobody holds the old id: nothing is stored, the files stay as laid.
    std::vector<orvatest::AccountUser> users = DocbayUsers();
    users.erase(users.begin(), users.begin() + 2);
    accounttest::SetUpAccounts(users);
    accounttest::RemoveLiveSet();
    // A rewrite through a new file changes the inode even when the text is the same, so comparing
    // both shows that nothing was stored at all.
    const ino_t inode = accounttest::InodeOf(kAppPriv);
    const std::string text = ReadFile(kAppPriv);
    EXPECT_EQ(RemoveDocbayPriv(), 0);
    EXPECT_EQ(accounttest::InodeOf(kAppPriv), inode);
    EXPECT_EQ(ReadFile(kAppPriv), text);
}

// Storing from an old cache would undo whatever was changed in the privilege file since. Here
// alice gains the Fetchbay id after the cache is built, and that id has to survive the failed run
// as well as the good run after it.
TEST(StepRemoveDocbayPriv, CacheThatCannotBeRebuiltStoresNothing)
{
    // The privilege file changed after the cache was built, and no rebuild
    // gets through: nothing is stored from the old cache.
    std::vector<orvatest::AccountUser> users = DocbayUsers();
    accounttest::SetUpAccounts(users);
    // This read is more than a check: it builds the cache from the first version of the files.
    EXPECT_EQ(Ids("alice"), "ORVA.Docbay,ORVA.FTP");
    users[0].apps = {"ORVA.Docbay", "ORVA.FTP", "ORVA.PVB.Fetchbay.Application"};
    orvatest::WriteAccountFiles(users, -1);
    // The newer time makes the cache out of date, so the step has to rebuild it before it can use
    // any list.
    orvatest::SetAccountTimes(accounttest::kT0 + 100);
    const std::string text = ReadFile(kAppPriv);
    size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/tmp/.db.user.tmp.*", 1, 5, 0);
    EXPECT_EQ(RemoveDocbayPriv(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kAppPriv), text);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> RemoveDocbayPriv, ret: -1"));
    // The next run converts the file as it is.
    EXPECT_EQ(RemoveDocbayPriv(), 0);
    EXPECT_EQ(Ids("alice"), "ORVA.FTP,ORVA.PVB.App.Docbay3.Instance,ORVA.PVB.Fetchbay.Application");

    // No cache, and none can be built: no list read is a failure too.
    accounttest::SetUpAccounts(DocbayUsers());
    // With the cache gone, a failed rebuild leaves no list to read. An empty answer must not pass
    // for "nobody holds the old id", which would return 0 with the work undone.
    accounttest::RemoveLiveSet();
    const std::string text2 = ReadFile(kAppPriv);
    mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/tmp/.db.user.tmp.*", 1, 5, 0);
    EXPECT_EQ(RemoveDocbayPriv(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kAppPriv), text2);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> RemoveDocbayPriv, ret: -1"));
}

// One call of the rebuild fails, the next rebuild gets through: the lists
// of the cache the privilege file left behind are not stored back over it.
TEST(StepRemoveDocbayPriv, CacheBuildFailingOnceStoresNothing)
{
    // Each of the six cache files is made whole aside first, through a
    // sync and a rename of the engine's own (a failure there is met by
    // making the file in place): the seventh of each is the build's.
    const struct {
        FkOp op;
        const char *szPattern;
        unsigned nth;
    } kFaults[] = {
        {FK_OP_FSYNC, "/tmp/.db.user*", 7},
        {FK_OP_RENAME, "/tmp/.db.user*", 7},
    };
    for (const auto &[op, szPattern, nth] : kFaults) {
        std::vector<orvatest::AccountUser> users = DocbayUsers();
        accounttest::SetUpAccounts(users);
        EXPECT_EQ(Ids("alice"), "ORVA.Docbay,ORVA.FTP");
        users[0].apps = {"ORVA.Docbay", "ORVA.FTP", "ORVA.PVB.Fetchbay.Application"};
        orvatest::WriteAccountFiles(users, -1);
        orvatest::SetAccountTimes(accounttest::kT0 + 100);
        const std::string text = ReadFile(kAppPriv);
        const size_t mark = SyslogMark();
        // The last argument limits the fault to a single call, unlike the lasting one in the test
        // above, so a later rebuild would succeed. Checking the result makes sure that the fault
        // is really set, as the test means nothing without it.
        ASSERT_EQ(FaultAdd(op, szPattern, nth, 5, 1), 0);
        EXPECT_EQ(RemoveDocbayPriv(), -1) << op;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kAppPriv), text) << op;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> RemoveDocbayPriv, ret: -1")) << op;
        // The next run starts from the unchanged file and converts it. The Fetchbay id in alice's
        // list proves that the current file was read and not the old cache.
        EXPECT_EQ(RemoveDocbayPriv(), 0) << op;
        EXPECT_EQ(Ids("alice"), "ORVA.FTP,ORVA.PVB.App.Docbay3.Instance,ORVA.PVB.Fetchbay.Application") << op;
    }
}

// With security "ads" the two domain administrator groups are written with the domain name in
// front; with "user" the value is empty. Both settings start from freshly laid files, so the
// second does not inherit the value of the first.
TEST(StepAdminUsersSmbConf, DefaultForAdsEmptyForUser)
{
    for (const char *szSecurity : {"ads", "user"}) {
        accounttest::SetUpAccounts();
        orvatest::DomainSettings settings;
        settings.security = szSecurity;
        orvatest::WriteDomainSettings(settings);
        EXPECT_EQ(UpdateAddAdminUsersToSmbConf(), 0) << szSecurity;
        char szValue[256] = {};
        // An empty value is a valid answer for "user", so only a negative result counts as a
        // failed read.
        ASSERT_GE(OLIBCFileGetSectionValue(kSmbConf, "global", "admin users", szValue, sizeof(szValue)), 0);
        EXPECT_EQ(std::string(szValue),
                  std::string(szSecurity) == "ads" ? "@EXAMPLE\\Enterprise Admins,@EXAMPLE\\Domain Admins" : "")
            << szSecurity;
        if (sharetest::TestparmAvailable()) {
            sharetest::Testparm(kSmbConf);
        }
    }
    if (!sharetest::TestparmAvailable()) {
        GTEST_SKIP() << "testparm (package samba-common-bin) is not installed: smb.conf not checked by it";
    }
}

namespace {

// A fixed text that stands in each Samba line built here, so the log checks can search for it and
// catch any message that repeats a stored hash.
const char kHash[] = "8846F7EAEE8FB117AD06BDD830B7586C";

// The head is the name and uid, such as "admin:1024"; the rest is the same for each line, so the
// cases differ only in the part the step decides on.
std::string SmbLine(const std::string &head)
{
    return head + ":NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:" + kHash + ":[U          ]:LCT-5F5E1000:\n";
}

}  // namespace

// Accounts with a uid below 1024 are dropped, and lines whose uid is not a plain number in range
// are kept, as are comments, blank lines and lines without a colon. In doubt the line stays, since
// dropping it would lose a user's password.
TEST(StepSmbpasswd, SystemAccountsDropped)
{
    // 4294968319 is 4294967296 + 1023, so a parser that cuts the number to 32 bits would see 1023
    // and drop the line. The number for "big" is above the signed 64-bit range, "12a" has a letter
    // at the end, and "-5" would be below 1024 if it were read as signed.
    const std::string kept = "# Samba password file\n" + SmbLine("admin:1024") + SmbLine("neg:-5") +
                             SmbLine("mix:12a") + SmbLine("big:12345678901234567890") +
                             SmbLine("wrap:4294968319") + "\n" + "nocolon\n" + SmbLine("last:1025");
    const std::string dropped = SmbLine("root:0") + SmbLine("daemon:1023") + SmbLine(" \tindented:5");
    // The cut after the first newline puts the root line at the very start and the other two
    // dropped lines at the end, so removal is checked at both edges of the file.
    WriteFile(kSmbPasswd, dropped.substr(0, dropped.find('\n') + 1) + kept + dropped.substr(dropped.find('\n') + 1),
              0644);
    // With no umask, a file made with default rights would be open to everyone. The old file has
    // 0644, so the 0600 expected below can only come from the step itself.
    const mode_t old = umask(0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateSmbpasswdRemoveSystemUsers(), 0);
    umask(old);
    EXPECT_EQ(ReadFile(kSmbPasswd), kept);
    EXPECT_EQ(FileMode(kSmbPasswd), 0600u);
    for (const std::string &line : SyslogTextsSince(mark)) {
        EXPECT_EQ(line.find(kHash), std::string::npos) << line;
    }
}

TEST(StepSmbpasswd, WriteFaultLogsNoHash)
{
    // The old file leaves room for less of the new one than the rewrite's
    // buffer holds: the line whose write spills the full buffer fails.
    MkdirP("/usr/orva/etc/private");
    // The old text takes at least 96 KiB of the 128 KiB, so about 32 KiB are left and a second
    // copy of the same size cannot fit beside it.
    MountTmpfs("/usr/orva/etc/private", 0, "size=128k");
    std::string text;
    for (int i = 0; text.size() < 96 * 1024; i++) {
        // The uids start at 1024, so no line is dropped and the new file would be as large as the
        // old one.
        text += SmbLine("user" + std::to_string(i) + ":" + std::to_string(1024 + i));
    }
    WriteFile(kSmbPasswd, text, 0600);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateSmbpasswdRemoveSystemUsers(), -1);
    EXPECT_EQ(ReadFile(kSmbPasswd), text);
    const std::vector<std::string> logged = SyslogTextsSince(mark);
    // The message may name the user whose line failed, but must end before the rest of the line.
    // The loop below searches the whole log for the hash and for the password field in front of
    // it.
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> fputs failed (No space left on device) user<digits>"))
        << testing::PrintToString(logged);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> write [/usr/orva/etc/private/smbpasswd.<any>] failed <any>"))
        << testing::PrintToString(logged);
    for (const std::string &line : logged) {
        EXPECT_EQ(line.find(kHash), std::string::npos) << line;
        EXPECT_EQ(line.find("NO PASSWORD"), std::string::npos) << line;
    }
}

// A link placed where a step writes must be replaced and not followed, or the step would overwrite
// the file the link points to. The privilege file is listed twice because two steps write it in
// different ways.
TEST(StepAccountsPlanted, LinksAtTheRewrittenFilesAreReplaced)
{
    struct Case {
        const char *szPath;
        int (*step)(void);
    };
    const Case cases[] = {
        {kOrvaUser, UpdateUserConfInit},
        {kPasswd, UpdatePasswdUserHomePathSet},
        {kAppPriv, UpdateOrvaUserAppPrivilegeInit},
        {kSmbPasswd, UpdateSmbpasswdRemoveSystemUsers},
        {kGroup, UpdateSmmspGroup},
        {kAppPriv, UpdateAddAdminGroup},
    };
    for (const Case &c : cases) {
        // A hard link cannot reach these folders' file system from "/tmp".
        for (Plant plant : {Plant::kLink, Plant::kDanglingLink}) {
            LayOldAccounts();
            // The path has to be free before a link can be made there. LayOldAccounts lays the
            // files again for each round, so one case does not see the link or the output of
            // another.
            unlink(c.szPath);
            {
                Planted planted(c.szPath, plant);
                // The result is not checked: with its file replaced by a link, a step may lack the
                // input it needs and fail. What counts here is that the link's target stays as it
                // was.
                c.step();
                EXPECT_TRUE(planted.Untouched()) << c.szPath << " " << PlantName(plant);
            }
        }
    }
}

// Each step runs alone on freshly laid files, so a step that only settles because an earlier one
// has run would be found here. The walk in table order is checked by the next test.
TEST(StepAccountsTwice, EachStepKeepsItsOutput)
{
    struct Case {
        const char *szName;
        int (*step)(void);
    };
    const Case cases[] = {
        {"UpdateSmmspGroup", UpdateSmmspGroup},
        {"UpdateAddAdminGroup", UpdateAddAdminGroup},
        {"UpdatePasswdUserHomePathSet", UpdatePasswdUserHomePathSet},
        {"UpdateUserConfInit", UpdateUserConfInit},
        {"UpdateOrvaUserAppPrivilegeInit", UpdateOrvaUserAppPrivilegeInit},
        {"RemoveDocbayPriv", RemoveDocbayPriv},
        {"UpdateCreatePostbayUsers", UpdateCreatePostbayUsers},
        {"UpdateRenewUidGid", UpdateRenewUidGid},
        {"UpdateAddAdminUsersToSmbConf", UpdateAddAdminUsersToSmbConf},
        {"UpdateSmbpasswdRemoveSystemUsers", UpdateSmbpasswdRemoveSystemUsers},
    };
    for (const Case &c : cases) {
        LayOldAccounts();
        InstallServiceStandIns();
        const novatortest::TwoPasses passes = novatortest::RunStepTwice(c.step, AccountPaths());
        // Only the first result is checked, because UpdateSmmspGroup returns -1 on the second pass
        // once admin is in the line. For that pass the unchanged files are what matters.
        EXPECT_EQ(passes.first, 0) << c.szName;
        EXPECT_EQ(passes.Diff(), "") << c.szName;
    }
}

// All the account steps run in one walk, where each gets the files the earlier ones have left.
// Apart from the comparison of the two passes, the end state is checked file by file, so a step
// that undoes the work of another shows up.
TEST(StepAccountsTwice, RowsInTableOrder)
{
    LayOldAccounts();
    InstallServiceStandIns();
    const size_t mark = SyslogMark();
    const novatortest::TwoPasses passes = novatortest::RunTableTwice(
        554, UPDT_EVENT_BEFORE_SERVICE_START,
        {UpdateSmmspGroup, UpdateAddAdminGroup, UpdatePasswdUserHomePathSet, UpdateUserConfInit,
         UpdateOrvaUserAppPrivilegeInit, RemoveDocbayPriv, UpdateCreatePostbayUsers, UpdateRenewUidGid,
         UpdateAddAdminUsersToSmbConf, UpdateSmbpasswdRemoveSystemUsers},
        AccountPaths());
    EXPECT_EQ(passes.first, 0) << testing::PrintToString(SyslogTextsSince(mark));
    // The smmsp line names admin now, which the step reports as -1.
    EXPECT_EQ(passes.second, -1);
    // The failed row does not end the second pass, so this comparison covers the repeat of the
    // other rows as well.
    EXPECT_EQ(passes.Diff(), "");
    EXPECT_EQ(usersettest::LineOf(kGroup, "smmsp"), kConvertedSmmsp);
    EXPECT_EQ(ReadFile(kOrvaUser), kConvertedOrvaUser);
    EXPECT_EQ(ReadFile(kAppPriv), kConvertedAppPriv);
    EXPECT_EQ(ReadFile(kPasswd), ConvertedPasswd());
    EXPECT_EQ(ReadFile(kSmbPasswd), ConvertedSmbPasswd());
    EXPECT_EQ(usersettest::LineOf(kGroup, "administrators"), "administrators:x:101:admin");
    if (!CheckersInstalled()) {
        GTEST_SKIP() << "pwck, grpck (passwd) or getent (libc-bin) is not installed";
    }
    std::string out;
    EXPECT_EQ(PwckStatus(&out), 0) << out;
    EXPECT_EQ(GrpckStatus(&out), 0) << out;
}
