// User set side effects: home and preference folders, the FTP chroot list,
// remote mounts below a home, the VPN privilege file and the network-backup
// server accounts.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/netbkp.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/sleep_harness.h"
#include "accountset/user_set_test_util.h"

using orvatest::FileExists;
using orvatest::MkdirP;
using orvatest::ReadFile;
using orvatest::WriteFile;
using namespace usersettest;

namespace {

constexpr char kChroot[] = "/usr/orva/etc/ftpchroot.conf";
// The expected log line, the fake mount table and the expected unmount command below spell this
// path out, so a change here has to be made there as well.
constexpr char kHomes[] = "/var/services/homes";
constexpr char kPrivilege[] = "/usr/orva/etc/packages/Tunnelbay/privilege";
constexpr char kVpnConf[] = "/usr/orva/etc/packages/Tunnelbay/orvavpn.conf";

// A changed record of a stored user under a new name (the stored hash as
// password unless one is given).
ORVAUSER *Renamed(const char *szOld, const char *szNew, const char *szPassword = nullptr)
{
    // The uid always comes from the stored record, so a set with the result changes that user and
    // does not make a second one. A missing user is recorded as a test failure and gives nullptr,
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    ORVAUSER *pOld = StoredUser(szOld);
    EXPECT_NE(pOld, nullptr);
    if (pOld == nullptr) {
        return nullptr;
    }
    // The new record is built before pOld is freed, because the default password is pOld's own
    // text.
    ORVAUSER *pNew = NewUser(szNew, pOld->uid, szPassword != nullptr ? szPassword : pOld->szPassword);
    ORVAUserFree(pOld);
    return pNew;
}

// Uses lstat, so a symbolic link is reported as itself and not as its target; the swap test below
// depends on that. When the call fails the test is marked failed and the fields stay zero.
struct stat StatOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

// One set holds four cases for the home folder: a rename to a free name, a rename to a name whose
// folder exists, a new user without a folder and a new user whose folder is already there.
TEST(UserSetEffects, RenamesMoveHomesPreferencesAndChrootNames)
{
    SetUpUserSet();
    AppendInfo("/etc/orvainfo.conf", "userHomeEnable=\"yes\"\n");
    WriteFile(std::string(kHomes) + "/alice/notes", "a", 0644);
    WriteFile(std::string(kHomes) + "/bob/notes", "b", 0644);
    WriteFile(std::string(kHomes) + "/robert/own", "r", 0644);
    MkdirP(std::string(kHomes) + "/dave");
    WriteFile("/usr/orva/etc/preference/alice/prefs", "p", 0644);
    WriteFile(kChroot, "alice\nbob\nzed\n", 0644);
    const size_t mark = orvatest::SyslogMark();
    // Under 077 a plain mkdir with mode 0755 would give 0700, so the check of carol's folder can
    // tell whether the mode was really enforced. The old mask is put back before the first ASSERT,
    // which could otherwise leave the test early with 077 still set.
    const mode_t umaskOld = umask(077);
    const Outcome out = Set({{"alice", Renamed("alice", "Alice")},
                             {"bob", Renamed("bob", "robert")},
                             {nullptr, NewUser("carol")},
                             {nullptr, NewUser("dave", 1040)}});
    umask(umaskOld);
    ASSERT_EQ(out.ret, 0) << std::hex << out.err;
    // A change of case is a rename.
    EXPECT_EQ(ReadFile(std::string(kHomes) + "/Alice/notes"), "a");
    EXPECT_FALSE(FileExists(std::string(kHomes) + "/alice"));
    EXPECT_EQ(ReadFile("/usr/orva/etc/preference/Alice/prefs"), "p");
    EXPECT_FALSE(FileExists("/usr/orva/etc/preference/alice"));
    // An existing target is never entered: both folders stay as they were.
    EXPECT_EQ(ReadFile(std::string(kHomes) + "/bob/notes"), "b");
    EXPECT_EQ(ReadFile(std::string(kHomes) + "/robert/own"), "r");
    // This is where mv without -T would have put bob's folder, since it moves a source into an
    // existing directory. The failed move is only logged: the set has returned 0.
    EXPECT_FALSE(FileExists(std::string(kHomes) + "/robert/bob"));
    EXPECT_TRUE(orvatest::SyslogHas(
        mark,
        "user_set_home_folder:<digits> cmd failed:/bin/mv -T /var/services/homes/bob /var/services/homes/robert."));
    // New homes: 0755 whatever the umask, owned by the user; an existing one
    // only gets its owner.
    const struct stat carol = StatOf(std::string(kHomes) + "/carol");
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so none of those may
    // be set either.
    EXPECT_EQ(carol.st_mode & 07777, 0755u);
    EXPECT_EQ(carol.st_uid, 1031u);
    EXPECT_EQ(carol.st_gid, 100u);
    const struct stat dave = StatOf(std::string(kHomes) + "/dave");
    EXPECT_EQ(dave.st_uid, 1040u);
    EXPECT_EQ(dave.st_gid, 100u);
    // Renamed names leave their old places and the new ones are added at the end in entry order:
    // alice, bob, zed becomes zed, Alice, robert. carol and dave are new users and get no line.
    EXPECT_EQ(ReadFile(kChroot), "zed\nAlice\nrobert\n");
}

// Others may write the homes share: right after root made a new home, the
// name is swapped for a link to a folder of root's or for a folder of his.
// Neither is handed to the new user, nor changed.
TEST(UserSetEffects, NewHomeSwappedRightAfterItIsMadeIsLeft)
{
    const std::string carol = std::string(kHomes) + "/carol";
    const std::string his = std::string(kHomes) + "/his";
    struct Plant {
        const char *szWhat;
        bool fLink;
    } const plants[] = {{"link to root's folder", true}, {"folder of his", false}};
    for (const Plant &plant : plants) {
        SCOPED_TRACE(plant.szWhat);
        SetUpUserSet();
        AppendInfo("/etc/orvainfo.conf", "userHomeEnable=\"yes\"\n");
        // Clears what the previous round planted, so that the second round does not meet the link
        // of the first.
        ASSERT_EQ(orvatest::RunProgram({"/bin/rm", "-rf", kHomes, "/root-only"}), 0);
        MkdirP(kHomes);
        // A separate chmod, because the mode given to mkdir is cut by the umask; the share has to
        // be writable by others for the swap to be possible at all.
        ASSERT_EQ(chmod(kHomes, 0777), 0);
        WriteFile("/root-only/keep", "k", 0600, 0, 0);
        ASSERT_EQ(chmod("/root-only", 0700), 0);
        if (plant.fLink) {
            ASSERT_EQ(symlink("/root-only", his.c_str()), 0);
        } else {
            MkdirP(his);
            ASSERT_EQ(chown(his.c_str(), 1000, 1000), 0);
            ASSERT_EQ(chmod(his.c_str(), 0777), 0);
        }
        // Recorded before the set, so that the comparison after it shows any change below the
        // folder the link leads to.
        const std::string before = orvatest::TreePicture("/root-only");
        // Armed for the first mkdir of carol's path: as soon as that call returns, the planted
        // entry takes the name. Steps that follow the mkdir and go by the path would then reach
        // the plant.
        orvatest::SwapAfterCall("mkdir", carol, 1, carol, his);
        ASSERT_EQ(Set({{nullptr, NewUser("carol")}}).ret, 0);
        // Without this check the test would pass for nothing if the set never made the folder
        // through the watched call.
        EXPECT_TRUE(orvatest::AfterCallActed());
        EXPECT_EQ(orvatest::TreePicture("/root-only"), before);
        const struct stat root = StatOf("/root-only");
        EXPECT_EQ(root.st_mode & 07777, 0700u);
        EXPECT_EQ(root.st_uid, 0u);
        const struct stat plantNow = StatOf(carol);
        // StatOf does not follow links, so these lines look at the entry itself: the link made by
        // root keeps uid 0, the folder keeps uid 1000. carol's own uid in either place would mean
        // the plant was handed over.
        EXPECT_EQ(S_ISLNK(plantNow.st_mode), plant.fLink);
        EXPECT_EQ(plantNow.st_uid, plant.fLink ? 0u : 1000u);
        // Linux reports 0777 for symbolic links whatever happens to the target, so the mode says
        // something only for the folder.
        if (!plant.fLink) {
            EXPECT_EQ(plantNow.st_mode & 07777, 0777u);
        }
    }
}

// The same kind of rename and new user as in the first test, but without the userHomeEnable line:
// no folder is moved and none is made.
TEST(UserSetEffects, HomesUntouchedWithoutTheSwitch)
{
    SetUpUserSet();
    WriteFile(std::string(kHomes) + "/alice/notes", "a", 0644);
    ASSERT_EQ(Set({{"alice", Renamed("alice", "alicia")}, {nullptr, NewUser("carol")}}).ret, 0);
    EXPECT_EQ(ReadFile(std::string(kHomes) + "/alice/notes"), "a");
    EXPECT_FALSE(FileExists(std::string(kHomes) + "/alicia"));
    EXPECT_FALSE(FileExists(std::string(kHomes) + "/carol"));
}

TEST(UserSetEffects, FailedChrootUpdateIsThePluginError)
{
    SetUpUserSet();
    WriteFile(kChroot, "alice\n", 0644);
    // Opening the chroot list fails with EACCES while the account files stay reachable, which
    // separates the side effect from the storing of users.
    const int fault = orvatest::FaultAdd(FK_OP_OPEN, kChroot, 1, EACCES, 0);
    const Outcome out = Set({{"alice", Renamed("alice", "alicia")}, {nullptr, NewUser("carol")}});
    // The count is read before the faults are cleared; at least one hit proves that the set really
    // tried to open the list.
    const unsigned hits = orvatest::FaultHits(fault);
    orvatest::FaultClearAll();
    EXPECT_GE(hits, 1u);
    EXPECT_EQ(out.ret, -1);
    // Both entries are stored and carry code 0, and alicia is in the passwd file. The total of -1
    // comes from the side effect alone, which the plugin error flag tells apart from a refused
    // entry.
    EXPECT_EQ(out.codes, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(out.fPluginError, 1u);
    EXPECT_EQ(ReadFile(kChroot), "alice\n");
    EXPECT_NE(LineOf("/etc/passwd", "alicia"), "");
}

TEST(UserSetEffects, RemoteMountsBelowARenamedHomeAreUnmounted)
{
    SetUpUserSet();
    MkdirP(std::string(kHomes) + "/alice/cd");
    // Of the three mounts only the second lies below alice's home. The root mount and the one
    // below bob's home must survive the rename.
    orvatest::FakeProcMounts(
        "/dev/md0 / ext4 rw 0 0\n"
        "/dev/sr0 /var/services/homes/alice/cd iso9660 ro 0 0\n"
        "//srv/x /var/services/homes/bob/net cifs rw 0 0\n");
    const char kMount[] = "/usr/orva/bin/orvamount";
    orvatest::InstallFakeProgram(kMount);
    // An entry that keeps its name must not unmount anything, even though a mount lies below that
    // home.
    ASSERT_EQ(Set({{"alice", Renamed("alice", "alice")}}).ret, 0);
    EXPECT_EQ(orvatest::FakeProgramCalls(kMount).size(), 0u);
    ORVAUSER *pRenamed = Renamed("alice", "alicia");
    ASSERT_NE(pRenamed, nullptr);
    // Fills the record again with the new name but with the home still at alice's folder, which is
    // where the mount is.
    ASSERT_EQ(ORVAUserAlloc(&pRenamed, "alicia", "x", 1026, 100, "", "/var/services/homes/alice", "/bin/sh", -1, 0, ""),
              0);
    ASSERT_EQ(Set({{"alice", pRenamed}}).ret, 0);
    const auto calls = orvatest::FakeProgramCalls(kMount);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kMount, "--remove", "/var/services/homes/alice/cd"}));
}

TEST(UserSetEffects, VpnPrivilegeFollowsNewAndRenamedUsers)
{
    SetUpUserSet();
    WriteFile(kPrivilege, "alice=1\n", 0644);
    WriteFile(kVpnConf, "privilege_enable=\"no\"\n", 0644);
    ASSERT_EQ(Set({{nullptr, NewUser("carol")}}).ret, 0);
    // With privilege_enable at "no" a new user is written with 0, and the existing line keeps its
    // value.
    EXPECT_EQ(ReadFile(kPrivilege), "alice=1\ncarol=0\n");
    WriteFile(kVpnConf, "privilege_enable=\"yes\"\n", 0644);
    ASSERT_EQ(Set({{nullptr, NewUser("dave")}, {"alice", Renamed("alice", "alicia")}}).ret, 0);
    // With "yes" the new user dave gets no line. alice's value 1 moves to alicia, whose line goes
    // to the end, behind carol's.
    EXPECT_EQ(ReadFile(kPrivilege), "carol=0\nalicia=1\n");
    // Without the privilege file nothing is written.
    unlink(kPrivilege);
    ASSERT_EQ(Set({{nullptr, NewUser("erin")}}).ret, 0);
    EXPECT_FALSE(FileExists(kPrivilege));
}

TEST(UserSetEffects, NetworkBackupAccountsFollowTheirUsers)
{
    auto users = Users();
    orvatest::AccountUser rsync;
    rsync.name = "rsync";
    rsync.uid = 1028;
    users.push_back(rsync);
    SetUpUserSet(users, std::string(kGroup) + "smmsp:x:25:rsync\n");
    AppendInfo("/etc.defaults/orvainfo.conf", "netbkp=\"yes\"\n");
    // Kept apart from the "auth users" line so that each later check also proves the rest of the
    // file unchanged, byte for byte.
    const std::string base = "[backup]\npath = /volume1/backup\nsecrets file = /etc/rsyncd.secrets\n";
    WriteFile(ORVA_NETBKP_CONF, "auth users = root,rsync\n" + base, 0644);
    WriteFile(ORVA_NETBKP_SECRETS, "root:R\nrsync:S\n", 0640, 0, 25);
    // Builds the expected secret independently of the set: the crypt text, a bar, then the
    // encrypted password as one line of base64. This can match only while both library calls give
    // the same output for the same password.
    auto secretOf = [](const std::string &password) {
        char szCrypt[769];
        EXPECT_EQ(ORVANetBkpCryptPass(password.c_str(), szCrypt, sizeof(szCrypt)), 0);
        std::vector<unsigned char> scrambled(password.size() + 1);
        size_t cb = scrambled.size();
        EXPECT_EQ(ORVABufEncrypt(password.data(), password.size(), scrambled.data(), &cb), 0);
        return std::string(szCrypt) + "|" + SzBase64EncodeOneLine(scrambled.data(), password.size());
    };
    auto smmsp = [] { return LineOf("/etc/group", "smmsp"); };
    // The server's two seconds between stop and start are no part of what is checked.
    orvatest::SleepSwitch(true);

    // admin is the server's root.
    ASSERT_EQ(Set({{"admin", Renamed("admin", "admin", "adm pw")}}).ret, 0);
    // The admin account is written under the name root, and the rsync line is carried over
    // untouched.
    EXPECT_EQ(ReadFile(ORVA_NETBKP_SECRETS), "root:" + secretOf("adm pw") + "\nrsync:S\n");
    // rsync becomes an ordinary user: out of smmsp and the server.
    ASSERT_EQ(Set({{"rsync", Renamed("rsync", "ursula")}}).ret, 0);
    EXPECT_EQ(smmsp(), "smmsp:x:25:");
    EXPECT_EQ(ReadFile(ORVA_NETBKP_CONF), "auth users = root\n" + base);
    EXPECT_EQ(ReadFile(ORVA_NETBKP_SECRETS), "root:" + secretOf("adm pw") + "\n");
    // A user becoming rsync joins both.
    ASSERT_EQ(Set({{"bob", Renamed("bob", "rsync", "sync pw")}}).ret, 0);
    EXPECT_EQ(smmsp(), "smmsp:x:25:rsync");
    EXPECT_EQ(ReadFile(ORVA_NETBKP_CONF), "auth users = root,rsync\n" + base);
    EXPECT_EQ(ReadFile(ORVA_NETBKP_SECRETS), "root:" + secretOf("adm pw") + "\nrsync:" + secretOf("sync pw") + "\n");
    // An unchanged password whose stored secret cannot be read changes
    // nothing on the server (never an empty secret).
    WriteFile(ORVA_NETBKP_SECRETS, "root:R\n", 0640, 0, 25);
    const size_t mark = orvatest::SyslogMark();
    // Renamed passes the stored hash, which means an unchanged password, and the file just written
    // has no rsync line to take the old secret from. The set still returns 0; the failure shows
    // only in the log.
    ASSERT_EQ(Set({{"rsync", Renamed("rsync", "rsync")}}).ret, 0);
    EXPECT_TRUE(
        orvatest::SyslogHas(mark, "user_set_net_backup_auth:<digits> NetBackupAuthUserSet [rsync] failed.<any>"));
    EXPECT_EQ(ReadFile(ORVA_NETBKP_SECRETS), "root:R\n");
    EXPECT_EQ(ReadFile(ORVA_NETBKP_CONF), "auth users = root,rsync\n" + base);
    // Without the switch the server is left alone.
    orvatest::WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\n", 0644);
    // The rename of rsync to ursula above took rsync out of "auth users"; the same kind of rename
    // leaves the line as it is now that the rewritten info file no longer has netbkp="yes".
    ASSERT_EQ(Set({{"rsync", Renamed("rsync", "bob")}}).ret, 0);
    EXPECT_EQ(ReadFile(ORVA_NETBKP_CONF), "auth users = root,rsync\n" + base);
}
