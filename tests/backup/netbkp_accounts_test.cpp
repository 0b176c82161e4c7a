/*
 * Checks how adding, changing, removing and reading a backup account leaves the rsync daemon's
 * settings and secrets files. The fixture lays down settings without an account line and puts
 * recorders in place of the start scripts. A test then plants its own starting files, calls the
 * library, and compares whole file contents, along with mode, owner, log text or the words the
 * scripts received. Comparing whole files also catches a line that was moved or doubled. The
 * tables reuse the same paths from case to case, so their loops write the starting state again
 * before the call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "netbkp_fixture.h"
#include "orva/netbkp.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace netbkptest;

namespace {

// Passed to BaseConf as its tail, this is the last global line; appended after BaseConf() it falls
// inside [backup] instead. The tests use both places.
const char kSecretsLine[] = "secrets file = /etc/rsyncd.secrets\n";

struct Owner {
    uid_t uid;
    gid_t gid;
};

// When stat fails, the zeroed struct gives uid 0 and gid 0, so a check for uid 0 alone would still
// pass. The EXPECT in here is what reports the failure.
Owner OwnerOf(const char *szPath)
{
    struct stat st = {};
    EXPECT_EQ(stat(szPath, &st), 0) << szPath;
    return {st.st_uid, st.st_gid};
}

class NetBkpAccounts : public ::testing::Test {
protected:
    // No secrets file is written here, so a test that needs one, or needs it absent, arranges that
    // itself.
    void SetUp() override
    {
        WriteFile(kConf, BaseConf());
        WriteInfo("yes");
        InstallScripts();
        SleepSwitch(true);
    }
};

}  // namespace

// Both umasks must end in the same mode. A file created with 0640 under umask 077 would come out
// as 0600, so the mode can't be left to the creating call alone.
TEST_F(NetBkpAccounts, AddToEmptyFilesUnderAnyUmaskAndSwitch)
{
    const std::string kS = MakeSecret("s3cret");
    struct Case {
        mode_t umask;
        // The restart follows this setting: "yes" counts in either case, while "no" and a missing
        // line leave the daemon alone. The files are written in all four cases.
        const char *use;   // use_rsyncd_conf; "" not written
        bool fRestart;
    } cases[] = {
        {0, "yes", true}, {077, "YES", true}, {0, "no", false}, {077, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("umask ") + std::to_string(c.umask) + " use_rsyncd_conf=" + c.use);
        // The previous case left an account line and a secret behind; without this reset the add
        // would meet a listed account instead of empty files.
        unlink(kSecrets);
        WriteFile(kConf, BaseConf());
        WriteInfo(c.use);
        // The word lists and the sleep count below are exact per case, so the recorders and the
        // sleep record have to start afresh here.
        InstallScripts();
        SleepSwitch(true);
        mode_t old = umask(c.umask);
        int ret = ORVANetBackupSetServerPasswd(nullptr, "rsync", kS.c_str(), ORVA_NETBKP_ADD);
        // The umask belongs to the whole process. It is put back before the ASSERT, which could
        // otherwise leave the test with the case's umask still set.
        umask(old);
        ASSERT_EQ(ret, 0);
        EXPECT_EQ(ReadFile(kSecrets), "rsync:" + kS + "\n");
        EXPECT_EQ(FileMode(kSecrets), 0640u);
        EXPECT_EQ(OwnerOf(kSecrets).uid, 0u);
        EXPECT_EQ(OwnerOf(kSecrets).gid, 25u);
        // The account line goes to the very top of the file and the secrets line to the end of the
        // global part, just before [backup].
        EXPECT_EQ(ReadFile(kConf), "auth users = rsync\n" + BaseConf(kSecretsLine));
        EXPECT_EQ(Words(kS84), c.fRestart ? std::vector<std::string>({"stop", "start"}) : std::vector<std::string>());
        std::vector<SkippedSleep> sleeps = SkippedSleeps();
        // One pause of two seconds is expected even when nothing is restarted, and the pid shows
        // that the calling process itself sleeps, not a child.
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].ms, 2000u);
        EXPECT_EQ(sleeps[0].pid, getpid());
    }
}

TEST_F(NetBkpAccounts, Actions)
{
    const std::string kNoAuth;  // no account line in the file
    // Action 1 adds neu, 2 puts neu in the place of old, 3 removes old. Take "rename onto a listed
    // name": the list root,rsync with old root and neu rsync must become rsync once, and the lines
    // root:R and rsync:S must shrink to the single line rsync:K. Names match the list without
    // regard to case, and a listed name keeps its spelling, as RSYNC does in the first row.
    struct Case {
        const char *name;
        std::string auth;         // account line before ("" none)
        std::string secrets;      // secrets file before
        // "admin" stands for root here: both files show root, whether admin is added, renamed or
        // removed.
        const char *old;
        const char *neu;
        const char *secret;
        int action;
        std::string authAfter;
        std::string secretsAfter;
    } cases[] = {
        {"add listed", "auth users = root,RSYNC", "root:R\n", nullptr, "rsync", "K", 1, "auth users = root,RSYNC",
         "root:R\nrsync:K\n"},
        // Listed only through the trim of the whole list: the line is written
        // as the daemon reads every name of it.
        {"add listed after carriage returns", "auth users =\r\r\rrsync", "", nullptr, "rsync", "K", 1,
         "auth users = rsync", "rsync:K\n"},
        {"add listed in quotes", "auth users = \"root,rsync\"", "", nullptr, "rsync", "K", 1, "auth users = root,rsync",
         "rsync:K\n"},
        {"rename root to rsync", "auth users = root", "root:R\n", "root", "rsync", "K", 2, "auth users = rsync",
         "rsync:K\n"},
        {"change keeps the place", "auth users = root,rsync", "root:R\nrsync:OLD\n#end\n", "rsync", "rsync", "K", 2,
         "auth users = root,rsync", "root:R\nrsync:K\n#end\n"},
        {"admin is root", "", "", nullptr, "admin", "K", 1, "auth users = root", "root:K\n"},
        {"admin renamed to rsync", "auth users = root", "root:R\n", "admin", "rsync", "K", 2, "auth users = rsync",
         "rsync:K\n"},
        {"rename onto a listed name", "auth users = root,rsync", "root:R\nrsync:S\n", "root", "rsync", "K", 2,
         "auth users = rsync", "rsync:K\n"},
        {"change of an unlisted name", "auth users = root", "root:R\n", "rsync", "rsync", "K", 2,
         "auth users = root,rsync", "root:R\nrsync:K\n"},
        {"remove ignores case in the list", "auth users = ROOT,rsync", "root:R\nrsync:S\n", "admin", nullptr,
         nullptr, 3, "auth users = rsync", "rsync:S\n"},
        {"remove one of two", "auth users = root,rsync", "root:R\nrsync:S\n", "rsync", nullptr, nullptr, 3,
         "auth users = root", "root:R\n"},
        // An empty list would let everyone in: the last removal leaves a
        // rule refusing every name.
        {"remove the only one", "auth users = rsync", "rsync:S\n", "rsync", nullptr, nullptr, 3,
         "auth users = *:deny", ""},
        {"add after the last was removed", "auth users = *:deny", "", nullptr, "rsync", "K", 1, "auth users = rsync",
         "rsync:K\n"},
        {"remove without account line", "", "rsync:S\n", "rsync", nullptr, nullptr, 3, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting file has no secrets line, yet the expected one has it in every row,
        // removals included, even where there was no account to take out.
        WriteFile(kConf, (c.auth.empty() ? "" : c.auth + "\n") + BaseConf());
        WriteFile(kSecrets, c.secrets, 0640, 0, 25);
        InstallScripts();
        ASSERT_EQ(ORVANetBackupSetServerPasswd(c.old, c.neu, c.secret, c.action), 0);
        EXPECT_EQ(ReadFile(kConf), (c.authAfter.empty() ? "" : c.authAfter + "\n") + BaseConf(kSecretsLine));
        EXPECT_EQ(ReadFile(kSecrets), c.secretsAfter);
        EXPECT_EQ(FileMode(kSecrets), 0640u);
        // The daemon is stopped and started once per call, also for the removal that finds no
        // account line.
        EXPECT_EQ(Words(kS84), std::vector<std::string>({"stop", "start"}));
    }
}

// The secrets-file line serves the backup accounts only: it goes into the
// global part, never into a module of someone else's that comes last.
TEST_F(NetBkpAccounts, SecretsLineGoesIntoTheGlobalPart)
{
    // This module carries an account line and a secrets line of its own, so a search that ran past
    // the global part would find these and edit the wrong ones.
    const std::string kPhotos = "[photos]\n"
                                "path = /volume1/photos\n"
                                "auth users = alice\n"
                                "secrets file = /etc/photos.secrets\n";
    // The same module with tab-indented lines: leading blanks must not change where the global
    // part is taken to end.
    const std::string kPhotosIndented = "[photos]\n"
                                        "\tpath = /volume1/photos\n"
                                        "\tauth users = alice\n"
                                        "\tsecrets file = /etc/photos.secrets\n";
    // The last row has neither a module nor a final line break: "uid = root" must be closed with
    // one before the secrets line is appended, or the two would run together.
    struct Case {
        const char *name;
        std::string before;
        std::string after;
    } cases[] = {
        {"another module last", "auth users = root\n" + BaseConf() + kPhotos,
         "auth users = root,rsync\n" + BaseConf(kSecretsLine) + kPhotos},
        {"no account line, another module's", BaseConf() + kPhotos,
         "auth users = rsync\n" + BaseConf(kSecretsLine) + kPhotos},
        {"no account line, indented module", BaseConf() + kPhotosIndented,
         "auth users = rsync\n" + BaseConf(kSecretsLine) + kPhotosIndented},
        {"no module", "uid = root", "auth users = rsync\nuid = root\n" + std::string(kSecretsLine)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kConf, c.before);
        unlink(kSecrets);
        ASSERT_EQ(ORVANetBackupSetServerPasswd(nullptr, "rsync", "K", ORVA_NETBKP_ADD), 0);
        EXPECT_EQ(ReadFile(kConf), c.after);
        // Once: a second run leaves the file as the first left it.
        ASSERT_EQ(ORVANetBackupSetServerPasswd("rsync", "rsync", "K2", ORVA_NETBKP_CHANGE), 0);
        EXPECT_EQ(ReadFile(kConf), c.after);
        EXPECT_EQ(ReadFile(kSecrets), "rsync:K2\n");
    }
    // Another module's list is never the accounts': a removal leaves it.
    const std::string kTheirs = BaseConf(kSecretsLine) + "[photos]\nauth users = alice,rsync\n";
    WriteFile(kConf, kTheirs);
    // The name rsync does appear in the file, but only in the photos list. The removal still
    // succeeds, and the settings stay byte for byte the same.
    ASSERT_EQ(ORVANetBackupSetServerPasswd("rsync", nullptr, nullptr, ORVA_NETBKP_REMOVE), 0);
    EXPECT_EQ(ReadFile(kConf), kTheirs);
}

// Two kinds of refusal are told apart by the recorded words. Bad parameters are turned down before
// the daemon is touched, so no word is recorded; an account line that grows too long is noticed
// later, so stop and start both appear.
TEST_F(NetBkpAccounts, BadArgumentsChangeNothing)
{
    const std::string kAuth = "auth users = root";
    const std::string kLong = "auth users = " + std::string(100, 'a') + ",bbbbbbbbbb";  // 124 characters
    // The text rows guard the line formats. A comma in a name would list two accounts, a colon
    // would end the name early in the secrets file, and "K\nroot:X" would write a second line that
    // sets root's secret. "remove without old" passes a new name and a secret to show that neither
    // is used in place of the missing one.
    struct Case {
        const char *name;
        const char *old;
        const char *neu;
        const char *secret;
        int action;
        std::string auth;
        const char *log;
    } cases[] = {
        {"add without name", nullptr, nullptr, "K", 1, kAuth, "bad parameters"},
        {"add without secret", nullptr, "rsync", nullptr, 1, kAuth, "bad parameters"},
        {"change without old", nullptr, "rsync", "K", 2, kAuth, "bad parameters"},
        {"change without new", "root", nullptr, "K", 2, kAuth, "bad parameters"},
        {"change without secret", "root", "rsync", nullptr, 2, kAuth, "bad parameters"},
        {"remove without old", nullptr, "rsync", "K", 3, kAuth, "bad parameters"},
        {"action 4", "root", "rsync", "K", 4, kAuth, "bad parameters"},
        {"action 0", "root", "rsync", "K", 0, kAuth, "bad parameters"},
        {"line break in the secret", nullptr, "rsync", "K\nroot:X", 1, kAuth, "bad parameters"},
        {"line break in the name", nullptr, "rs\nync", "K", 1, kAuth, "bad parameters"},
        {"name whose key does not fit", nullptr, "abcdefghijklmno", "K", 1, kAuth, "bad parameters"},
        {"name adding a second account", "root", "rsync,evil", "K", 2, kAuth, "bad parameters"},
        {"name splitting the secret line", nullptr, "rsync:x", "K", 1, kAuth, "bad parameters"},
        {"empty name", nullptr, "", "K", 1, kAuth, "bad parameters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string conf = c.auth + "\n" + BaseConf();
        WriteFile(kConf, conf);
        WriteFile(kSecrets, "root:R\n", 0640, 0, 25);
        InstallScripts();
        // Taken anew for each case, because all rows expect the same text and an earlier row's log
        // line would otherwise satisfy the check.
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVANetBackupSetServerPasswd(c.old, c.neu, c.secret, c.action), -1);
        EXPECT_TRUE(SyslogHas(mark, "netbkp_set_server_passwd ORVANetBackupSetServerPasswd(<digits>) : " +
                                        std::string(c.log)));
        EXPECT_EQ(ReadFile(kConf), conf);
        EXPECT_EQ(ReadFile(kSecrets), "root:R\n");
        EXPECT_TRUE(Words(kS84).empty());
    }
    // A secret line the reader could not hold.
    WriteFile(kConf, kAuth + "\n" + BaseConf());
    // The limit is exact: 3084 characters are refused and 3083 accepted.
    EXPECT_EQ(ORVANetBackupSetServerPasswd(nullptr, "rsync", std::string(3084, 'x').c_str(), 1), -1);
    EXPECT_TRUE(Words(kS84).empty());
    EXPECT_EQ(ORVANetBackupSetServerPasswd(nullptr, "rsync", std::string(3083, 'x').c_str(), 1), 0);
    // Larger than the secret and its terminator, because the getter shortens to fit and a tight
    // buffer would hide a lost character.
    std::vector<char> out(4000);
    ASSERT_EQ(ORVANetBackupGetServerPasswd("rsync", out.data(), static_cast<int>(out.size())), 0);
    EXPECT_EQ(std::string(out.data()), std::string(3083, 'x'));

    // An account line that would pass 127 characters: found only once the
    // daemon is stopped, so it is started again.
    const std::string conf = kLong + "\n" + BaseConf() + kSecretsLine;
    WriteFile(kConf, conf);
    WriteFile(kSecrets, "root:R\n", 0640, 0, 25);
    InstallScripts();
    size_t mark = SyslogMark();
    // Adding ",rsync" puts 6 characters on the 124 already there, giving 130, which is over 127.
    EXPECT_EQ(ORVANetBackupSetServerPasswd(nullptr, "rsync", "K", 1), -1);
    EXPECT_TRUE(SyslogHas(mark, "netbkp_set_auth_user NetBackupSetAuthUser(<digits>): account line too long"));
    EXPECT_EQ(ReadFile(kConf), conf);
    EXPECT_EQ(ReadFile(kSecrets), "root:R\n");
    EXPECT_EQ(Words(kS84), std::vector<std::string>({"stop", "start"}));
}

TEST_F(NetBkpAccounts, OneSecretLinePerAccount)
{
    // Here the secrets line sits at the end of the file, inside [backup]. It already serves the
    // backup module, so the call must not add a second one to the global part.
    WriteFile(kConf, "auth users = root\n" + BaseConf() + kSecretsLine);
    WriteFile(kSecrets, "rsync:X\nroot:OLD\n", 0640, 0, 25);
    // The name admin has to find the line stored as root and replace it where it stands; adding
    // admin:NEW would leave two secrets for one account. The rsync line stays although the account
    // list does not name it.
    ASSERT_EQ(ORVANetBackupSetServerPasswd(nullptr, "admin", "NEW", 1), 0);
    EXPECT_EQ(ReadFile(kSecrets), "rsync:X\nroot:NEW\n");
    char szOut[64];
    ASSERT_EQ(ORVANetBackupGetServerPasswd("admin", szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "NEW");

    // A rename onto a name that has a line of its own keeps one line.
    WriteFile(kSecrets, "root:R\nrsync:OLD\n", 0640, 0, 25);
    ASSERT_EQ(ORVANetBackupSetServerPasswd("root", "rsync", "K", 2), 0);
    EXPECT_EQ(ReadFile(kSecrets), "rsync:K\n");
    EXPECT_EQ(ReadFile(kConf), "auth users = rsync\n" + BaseConf() + kSecretsLine);
}

TEST_F(NetBkpAccounts, SecretsFileModeIsResetAfterEveryChange)
{
    WriteFile(kConf, "auth users = root\n" + BaseConf() + kSecretsLine);
    // Starts with a mode and owner that differ from the wanted ones in every part, so the checks
    // below can pass only if the call sets them.
    WriteFile(kSecrets, "root:R\n", 0666, 1000, 1000);
    ASSERT_EQ(ORVANetBackupSetServerPasswd("root", "root", "K", 2), 0);
    EXPECT_EQ(ReadFile(kSecrets), "root:K\n");
    EXPECT_EQ(FileMode(kSecrets), 0640u);
    EXPECT_EQ(OwnerOf(kSecrets).uid, 0u);
    EXPECT_EQ(OwnerOf(kSecrets).gid, 25u);

    // Also after a failed write.
    WriteFile(kSecrets, "root:R\n", 0644, 1000, 1000);
    // The trailing star also matches longer names that begin with the secrets path, such as a
    // temporary file beside it.
    int id = FaultAdd(FK_OP_FLUSH, "/etc/rsyncd.secrets*", 1, ENOSPC, 0);
    EXPECT_EQ(ORVANetBackupSetServerPasswd("root", "root", "K", 2), -1);
    // Shows that the planted fault was really met; a -1 for some other reason would prove nothing
    // about failed writes.
    EXPECT_GT(FaultHits(id), 0u);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kSecrets), "root:R\n");
    // The content is the old one, but the mode went from 0644 to 0640: the reset happens on the
    // failure path too.
    EXPECT_EQ(FileMode(kSecrets), 0640u);
    EXPECT_EQ(OwnerOf(kSecrets).gid, 25u);
}

TEST_F(NetBkpAccounts, NewSecretsFileNeverHoldsAPartialSecret)
{
    WriteFile(kConf, BaseConf());
    size_t mark = SyslogMark();
    // The pattern has no star, so a hit means that a new secrets file is written under its final
    // name. A failed write must therefore remove the file, as no earlier content exists to fall
    // back on.
    int id = FaultAdd(FK_OP_WRITE, "/etc/rsyncd.secrets", 1, EIO, 0);
    EXPECT_EQ(ORVANetBackupSetServerPasswd(nullptr, "rsync", "K", 1), -1);
    EXPECT_GT(FaultHits(id), 0u);
    FaultClearAll();
    EXPECT_FALSE(FileExists(kSecrets));
    EXPECT_TRUE(SyslogHas(
        mark, "netbkp_set_rsyncd_secrets: NetBackupSetRsyncdSecrets(<digits>) - writing /etc/rsyncd.secrets failed! "
              "error_code[5]=[Input/output error]"));
    EXPECT_EQ(Words(kS84), std::vector<std::string>({"stop", "start"}));

    // A link in its place is not followed.
    symlink("/etc/victim", kSecrets);
    EXPECT_EQ(ORVANetBackupSetServerPasswd(nullptr, "rsync", "K", 1), -1);
    EXPECT_FALSE(FileExists("/etc/victim"));
}

// An unknown name and a missing file give the same log message, while a line with nothing after
// the colon is reported as a format error.
TEST_F(NetBkpAccounts, GetServerPasswd)
{
    const std::string kLongSecret = "0123456789abcdef";
    WriteFile(kSecrets, "root:ROOTSECRET\nrsync:\nlong:" + kLongSecret + "\n", 0640, 0, 25);
    char szOut[64];
    ASSERT_EQ(ORVANetBackupGetServerPasswd("admin", szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "ROOTSECRET");
    ASSERT_EQ(ORVANetBackupGetServerPasswd("root", szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "ROOTSECRET");

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANetBackupGetServerPasswd("Admin", szOut, sizeof(szOut)), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVANetBackupGetServerPasswd(<digits>):can not get rsync server password! "));

    mark = SyslogMark();
    EXPECT_EQ(ORVANetBackupGetServerPasswd("rsync", szOut, sizeof(szOut)), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVANetBackupGetServerPasswd(<digits>): /etc/rsyncd.secrets format error! "));

    // Room for five characters and the terminator: the 16-character secret comes back as "01234"
    // and the call still returns 0, so a caller gets no sign of the cut.
    char szSmall[6];
    ASSERT_EQ(ORVANetBackupGetServerPasswd("long", szSmall, sizeof(szSmall)), 0);
    EXPECT_STREQ(szSmall, "01234");

    EXPECT_EQ(ORVANetBackupGetServerPasswd(nullptr, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(ORVANetBackupGetServerPasswd("root", nullptr, 8), -1);
    EXPECT_EQ(ORVANetBackupGetServerPasswd("root", szOut, -1), -1);

    unlink(kSecrets);
    mark = SyslogMark();
    EXPECT_EQ(ORVANetBackupGetServerPasswd("root", szOut, sizeof(szOut)), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVANetBackupGetServerPasswd(<digits>):can not get rsync server password! "));
}
