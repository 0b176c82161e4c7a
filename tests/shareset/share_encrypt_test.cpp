// Shared-folder encryption actions: lock, unlock, the data folder, key
// removal, the argument checks and the plugins around lock and unlock.
#include <sys/stat.h>
#include <unistd.h>

#include "orva/share_set.h"
#include "sandbox/plugin_harness.h"
#include "share_enc_test_util.h"
#include "shareset/share_set_test_util.h"
#include "share/share_test_util.h"

using namespace enctest;

class ShareEncrypt : public EncCase {};

namespace {

// Compared as one whole argument, so order and spelling count. The passphrase is not in it:
// passphrase_passwd_fd=0 makes the mount read it from standard input, which the tests check
// through stdinData.
const char *kOptions32 =
    "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,ecryptfs_key_bytes=32,"
    "ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto";

// The action is a plain int so that a test can also send a number with no name, such as 9. The Arg
// goes by reference because the call may write into it, as it does with szEncPath.
int Act(int action, Arg &arg)
{
    return ORVAShareEncryptionAction(action, &arg);
}

}  // namespace

// Unlock in modes 1 (deciding by the auto-decrypt bit), 2 and 3.
TEST_F(ShareEncrypt, UnlockByKeyMode)
{
    // Mode 1 is tried both ways: status 3 | 0x4 = 7 has the auto-decrypt bit set and opens a key
    // made in mode 2, while plain 3 opens one made in mode 3.
    struct Case {
        int createMode;
        int unlockMode;
        uint32_t status;
    } cases[] = {{2, 2, 3}, {3, 3, 3}, {2, 1, 3 | 0x4}, {3, 1, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.createMode) + "/" + std::to_string(c.unlockMode));
        InstallEncTools();
        umount2("/volume1/photos", MNT_DETACH);  // the case before left it mounted
        // This has to follow the unmount, as a folder cannot be removed while something is mounted
        // on it. The key folder goes too, so that each row unlocks with a key of its own
        // createMode.
        system("rm -rf /usr/orva/etc/.encrypt /volume1/photos /volume1/@photos@");
        Arg key("photos", "s3cret", c.createMode);
        ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
        ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", c.status, 32);
        Arg arg("photos", "s3cret", c.unlockMode, pShare);
        size_t mark = SyslogMark();
        ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, arg));
        // Unlock changes the low two bits from 3 to 2 and must leave 0x4 alone: a status of 7
        // becomes 6, not 2.
        EXPECT_EQ(2u, pShare->status & 3);
        EXPECT_EQ(c.status & 0x4, pShare->status & 0x4);
        std::vector<FakeCall> calls = MountCalls();
        // This counts the mounts of the current row alone, so no calls recorded for an earlier row
        // may remain.
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ((std::vector<std::string>{kMount, "/volume1/@photos@", "/volume1/photos", "-o", kOptions32}),
                  calls[0].argv);
        // The same line is expected for every row: whatever the key mode, the mount gets the
        // passphrase itself, ended by a newline.
        EXPECT_EQ("passphrase_passwd=s3cret\n", calls[0].stdinData);
        EXPECT_EQ(0777u, FileMode("/volume1/photos"));
        EXPECT_EQ(0777u, FileMode("/volume1/@photos@"));
        ORVAShareFree(pShare);
        ExpectSecretsKept(mark, {"s3cret", H("s3cret"), H("photos")});
    }
}

// The key size in the record is brought to one the mount is given: 16 stays 16, while 24 and 32
// both end as 32. The value used is also written back to cbEncKey, so record and mount agree.
TEST_F(ShareEncrypt, UnlockKeyBytes)
{
    for (int cb : {16, 24, 32}) {
        SCOPED_TRACE(cb);
        InstallEncTools();
        umount2("/volume1/photos", MNT_DETACH);
        system("rm -rf /volume1/photos /volume1/@photos@");
        Arg key("photos", "pw-Kq4", 2);
        ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
        ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3, cb);
        Arg arg("photos", "pw-Kq4", 2, pShare);
        ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, arg));
        int want = cb == 16 ? 16 : 32;
        EXPECT_EQ(want, pShare->cbEncKey);
        // Index 4 is the option string, after the program, the data folder, the share path and
        // "-o".
        std::string opts = MountCalls().back().argv[4];
        // The comma closes the number, so that a longer one starting with the same digits would
        // not match.
        EXPECT_NE(std::string::npos, opts.find("ecryptfs_key_bytes=" + std::to_string(want) + ","));
        ORVAShareFree(pShare);
    }
}

// The passphrase is checked against the key before anything is made, so a wrong one leaves neither
// the share path nor the data folder behind, and the mount program is never started.
TEST_F(ShareEncrypt, WrongPassphraseMountsNothing)
{
    InstallEncTools();
    Arg key("photos", "s3cret", 3);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg arg("photos", "guess-Kq4", 3, pShare);
    size_t mark = SyslogMark();
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_UNLOCK, arg));
    EXPECT_EQ(0xA800u, OLIBCErrGet());
    EXPECT_FALSE(FileExists("/volume1/photos"));
    EXPECT_FALSE(FileExists("/volume1/@photos@"));
    EXPECT_TRUE(MountCalls().empty());
    EXPECT_EQ(3u, pShare->status & 3);
    ORVAShareFree(pShare);
    // The wrong guess is listed beside the real passphrase, as a mistyped one may be close to the
    // real one.
    ExpectSecretsKept(mark, {"s3cret", "guess-Kq4", H("s3cret"), H("guess-Kq4"), H("photos")});
}

TEST_F(ShareEncrypt, FailingMountLeavesShareLockedWithoutFolder)
{
    InstallEncTools();
    FailMount();
    Arg key("photos", "pw-Kq4", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg arg("photos", "pw-Kq4", 2, pShare);
    // Taken after the key is created, so any difference found later comes from the failed unlock.
    const auto keys = KeyDirBytes();
    size_t mark = SyslogMark();
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_UNLOCK, arg));
    EXPECT_EQ(0x2A00u, OLIBCErrGet());
    EXPECT_TRUE(SyslogHas(mark, "share_enc_unlock:<digits> decrypt(photos) failed."));
    // A share path left behind would be an ordinary folder, and files written there would land
    // unencrypted on the volume.
    EXPECT_FALSE(FileExists("/volume1/photos"));
    EXPECT_EQ(3u, pShare->status & 3);
    EXPECT_EQ(keys, KeyDirBytes());  // key and backup byte for byte
    ORVAShareFree(pShare);
}

// Unlocked and locked again: the mount is gone before the share path is.
TEST_F(ShareEncrypt, LockUnmountsAndClearsKeyRing)
{
    InstallEncTools();
    Arg key("photos", "pw-Kq4", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg unlock("photos", "pw-Kq4", 2, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, unlock));
    // Written through the mount, so it has to turn up in the data folder once the mount is gone.
    WriteFile("/volume1/photos/f", "clear");
    Arg arg("photos", "", 0, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_LOCK, arg));
    ASSERT_EQ(1u, FakeProgramCalls("/bin/umount").size());
    EXPECT_EQ((std::vector<std::string>{"/bin/umount", "-fk", "/volume1/photos"}),
              FakeProgramCalls("/bin/umount")[0].argv);
    ASSERT_EQ(1u, FakeProgramCalls(kKeyctl).size());
    // "@u" is the user keyring. Clearing it drops the key loaded for the mount, which would
    // otherwise outlive the lock.
    EXPECT_EQ((std::vector<std::string>{kKeyctl, "clear", "@u"}), FakeProgramCalls(kKeyctl)[0].argv);
    EXPECT_FALSE(FileExists("/volume1/photos"));
    EXPECT_EQ("clear", ReadFile("/volume1/@photos@/f"));  // the stand-in keeps data as it is
    EXPECT_EQ(3u, pShare->status & 3);
    ORVAShareFree(pShare);
}

// When umount fails, lock must stop there: the keyring is not cleared under a live mount, the
// status stays 2 and the key files are untouched. Otherwise the record would call a share locked
// whose files can still be read.
TEST_F(ShareEncrypt, FailingUnmountKeepsShareMounted)
{
    InstallEncTools();
    Arg key("photos", "pw-Kq4", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg unlock("photos", "pw-Kq4", 2, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, unlock));
    WriteFile("/volume1/photos/f", "clear");
    InstallUnmount(1);
    const auto keys = KeyDirBytes();
    Arg arg("photos", "", 0, pShare);
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_LOCK, arg));
    EXPECT_TRUE(FakeProgramCalls(kKeyctl).empty());
    EXPECT_EQ("clear", ReadFile("/volume1/photos/f"));  // still mounted
    EXPECT_EQ(2u, pShare->status & 3);
    EXPECT_EQ(keys, KeyDirBytes());
    ORVAShareFree(pShare);
}

// Plugins around lock: they run even when there is nothing to do, a failing
// PRE does not stop the action, and the action's error survives POST.
TEST_F(ShareEncrypt, LockPluginsRunAroundTheAction)
{
    InstallEncTools();
    // The script fails for --pre and succeeds for --post, so a lock that answers 0 shows that the
    // failed PRE was passed over.
    std::string plugin = InstallPlugin("share_encryption_action", "p", "2.0", "[ \"$1\" = --pre ] && exit 1; exit 0");
    // Status 3 means the share is already locked: the action succeeds without calling umount, yet
    // both plugin phases run.
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg arg("photos", "", 0, pShare);
    EXPECT_EQ(0, Act(ORVA_SHARE_ENC_LOCK, arg));
    EXPECT_TRUE(FakeProgramCalls("/bin/umount").empty());
    std::vector<FakeCall> calls = PluginActionCalls(plugin);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("--pre", calls[0].argv.at(1));
    EXPECT_EQ("--post", calls[1].argv.at(1));
    for (const FakeCall &c : calls) {
        EXPECT_EQ("encrypt", c.env.at("ENC_ACTION"));
        EXPECT_EQ("photos", c.env.at("SHARE_NAME"));
        EXPECT_EQ("/volume1/photos", c.env.at("SHARE_PATH"));
    }
    EXPECT_EQ("0", calls[1].env.at("RESULT"));

    // A failing unmount: its error code is what the caller sees after POST.
    InstallUnmount(1);
    // Sets the state to unlocked in memory, (3 & ~3) | 2 = 2, with no real mount behind it. That
    // is enough to make lock call umount and meet the failure.
    pShare->status = (pShare->status & ~3u) | 2;
    MkdirP("/volume1/photos");
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_LOCK, arg));
    // The POST plugin exits 0 after the umount has failed, and its success must not replace the
    // error code.
    EXPECT_EQ(0x2A00u, OLIBCErrGet());
    calls = PluginActionCalls(plugin);
    // The recorded calls add up over both locks: indexes 0 and 1 belong to the first, 2 and 3 to
    // the second, so calls[3] is the second POST.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("-1", calls[3].env.at("RESULT"));
    ORVAShareFree(pShare);
}

// The share set's sequence: every mount is given one key.
TEST_F(ShareEncrypt, ShareSetSequenceMountsWithOneKey)
{
    InstallEncTools();
    // Set before the first key is created, so the check at the end covers the whole sequence,
    // export and import included.
    size_t mark = SyslogMark();
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg create2("photos", "s3cret", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, create2));
    // Mode 4 gets no passphrase from the caller and works from the key stored in mode 2 just
    // before.
    Arg unlock4("photos", "", 4, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, unlock4));
    // Again without a passphrase: the stored key is replaced by a 64-byte one, which the mode 3
    // unlock further down opens with "s3cret".
    Arg create4("photos", "", 4);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, create4));
    EXPECT_EQ(64u, ReadFile("/usr/orva/etc/.encrypt/photos").size());
    std::string backup;
    for (const std::string &e : DirEntries(kKeyDir)) {
        // True when the name starts with "photos@". The key file itself is plain "photos" and does
        // not match, so this finds the backup.
        if (e.rfind("photos@", 0) == 0) {
            backup = std::string(kKeyDir) + "/" + e;
        }
    }
    ASSERT_NE("", backup);
    EXPECT_EQ(64u, ReadFile(backup).size());  // the 32-byte backup replaced
    Arg lock("photos", "", 0, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_LOCK, lock));
    Arg unlock3("photos", "s3cret", 3, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, unlock3));
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_LOCK, lock));
    // Mode 5 on create exports the key to a file under /tmp. On unlock the same mode reads a key
    // file named in szKeyFile, with the passphrase left empty.
    Arg exp("photos", "s3cret", 5);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, exp));
    std::string exported = ReadFile("/tmp/.exportkey.photos");
    unlink("/tmp/.exportkey.photos");
    WriteFile("/root/photos.key", exported, 0600);
    Arg imp("photos", "", 5, pShare);
    snprintf(imp.a.szKeyFile, sizeof(imp.a.szKeyFile), "/root/photos.key");
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, imp));
    std::vector<FakeCall> mounts = MountCalls();
    // One mount for each unlock, in modes 4, 3 and 5. Mode 3 alone was handed the passphrase, yet
    // all three must give the mount the same one.
    ASSERT_EQ(3u, mounts.size());
    for (const FakeCall &c : mounts) {
        EXPECT_EQ("passphrase_passwd=s3cret\n", c.stdinData);
    }
    ORVAShareFree(pShare);
    ExpectSecretsKept(mark, {"s3cret", H("s3cret"), H("photos")});
}

// An empty szEncPath is filled from the share path, so "/volume1/photos" gives
// "/volume1/@photos@". One already set is kept, even on another volume than the share.
TEST_F(ShareEncrypt, DataPath)
{
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg arg("photos", "", 0, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_PATH, arg));
    EXPECT_STREQ("/volume1/@photos@", arg.a.szEncPath);
    Arg set("photos", "", 0, pShare);
    snprintf(set.a.szEncPath, sizeof(set.a.szEncPath), "/volume2/@x@");
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_PATH, set));
    EXPECT_STREQ("/volume2/@x@", set.a.szEncPath);
    Arg none("photos", "", 0, nullptr);
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_PATH, none));
    // A shallow copy: its pointers still belong to *pShare, so it is never freed itself. Its
    // szPath is a literal, which must not be freed either.
    ORVASHARE bare = *pShare;
    // Without a slash there is no parent folder in which the data folder could be placed, so the
    // call fails.
    bare.szPath = const_cast<char *>("photos");
    Arg noSlash("photos", "", 0, &bare);
    size_t mark = SyslogMark();
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_PATH, noSlash));
    EXPECT_TRUE(SyslogHas(mark, "share_enc_path_get:<digits> [photos] path error"));
    ORVAShareFree(pShare);
}

// Removing a key locks the share first, then gives the data folder the share's path and deletes
// the key files. If the lock fails, both key files must stay, since the data would be unreadable
// without them.
TEST_F(ShareEncrypt, RemoveKeyLocksThenDeletesKeys)
{
    InstallEncTools();
    Arg key("photos", "pw-Kq4", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
    MkdirP("/volume1/@photos@");
    WriteFile("/volume1/@photos@/f", "data");
    MkdirP("/volume1/photos");
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 2);

    InstallUnmount(1);
    Arg arg("photos", "", 0, pShare);
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_KEY_REMOVE, arg));
    EXPECT_EQ(2u, DirEntries(kKeyDir).size());  // key and backup kept

    InstallUnmount(0);
    Arg again("photos", "", 0, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_REMOVE, again));
    EXPECT_TRUE(DirEntries(kKeyDir).empty());
    // The data folder has taken the place of the share folder, so its file is now found under the
    // share path.
    EXPECT_EQ("data", ReadFile("/volume1/photos/f"));
    EXPECT_FALSE(FileExists("/volume1/@photos@"));
    ORVAShareFree(pShare);
}

TEST_F(ShareEncrypt, RemoveKeyFailingRenameIsReported)
{
    InstallEncTools();
    // Status 3 leaves the lock with nothing to do, so the failure comes from the rename.
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    Arg arg("photos", "", 0, pShare);  // no data folder to put in place
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_KEY_REMOVE, arg));
    EXPECT_EQ(0x2800u, OLIBCErrGet());
    ORVAShareFree(pShare);
}

// Argument checks: before any path is made and before any program runs.
TEST_F(ShareEncrypt, BadArgumentsRefused)
{
    InstallEncTools();
    EXPECT_EQ(-1, ORVAShareEncryptionAction(3, nullptr));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());
    // A share name also serves as a file name in the key folder, so a slash or a dot name could
    // lead out of it.
    for (const char *name : {"../x", "a/b", "..", "."}) {
        SCOPED_TRACE(name);
        for (int action : {2, 3, 4, 5, 7}) {
            Arg arg(name, "pw-Kq4", 2);
            EXPECT_EQ(-1, Act(action, arg));
            EXPECT_EQ(0x0D00u, OLIBCErrGet());
        }
    }
    // The mount reads the passphrase as one line, "passphrase_passwd=...", so a line break inside
    // would cut it short.
    for (const char *pass : {"p\nw", "p\rw"}) {
        Arg arg("photos", pass, 2);
        EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_KEY_CREATE, arg));
        EXPECT_EQ(0x0D00u, OLIBCErrGet());
    }
    Arg full("photos", "", 2);
    // Fills the array to its last byte and leaves no ending zero. Such a field has to be refused,
    // not read on past its end. The name gets the same treatment next.
    memset(full.a.szPassphrase, 'x', sizeof(full.a.szPassphrase));
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_KEY_CREATE, full));
    memset(full.a.szName, 'n', sizeof(full.a.szName));
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_KEY_CREATE, full));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());
    // Not even the key folder was made, so the refusals came before any work on disk.
    EXPECT_FALSE(FileExists(kKeyDir));
    EXPECT_FALSE(FileExists("/x"));
    EXPECT_TRUE(MountCalls().empty());

    size_t mark = SyslogMark();
    Arg nine("photos", "", 2);
    EXPECT_EQ(-1, Act(9, nine));
    // An unknown action has an error code of its own, apart from the 0x0D00 for bad arguments.
    EXPECT_EQ(0x8000u, OLIBCErrGet());
    EXPECT_TRUE(SyslogHas(mark, "share_encryption_action:<digits> Unknown action: 9"));
}

// A share looked up by name has its new state stored through the share set
// (plugins, smb.conf, cache); a record the caller passes stays the caller's.
TEST_F(ShareEncrypt, StateWrittenBackOnlyWhenLookedUp)
{
    using namespace sharesettest;
    const World w = LayWorld(Section("vault", "/volume1/vault", "\tencryption=show\n"));
    InstallEncTools();
    Arg key("vault", "pw-Kq4", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
    // "encryption=show" reads as locked, 0x3, and creating a key does not change the stored state.
    ASSERT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x3 key=32");

    Arg unlock("vault", "pw-Kq4", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, unlock)) << std::hex << OLIBCErrGet();
    // The record found by name is not handed out through the Arg, so the caller has nothing to
    // free.
    EXPECT_EQ(nullptr, unlock.a.pShare);
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x2 key=32");
    std::string conf = ReadFile(sharetest::kSmbConf);
    EXPECT_NE(conf.find("\tencryption=yes\n"), std::string::npos) << conf;
    WriteFile("/volume1/vault/f", "clear");
    EXPECT_EQ("clear", ReadFile("/volume1/@vault@/f"));  // mounted
    std::vector<PluginRun> runs = PluginRuns(w);
    // One change of state gives two runs, before and after. The second carries RESULT, and the
    // lock below brings the total to 4.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].args.at("ORIGIN_SHARE_STATUS"), "encrypt");
    EXPECT_EQ(runs[1].args.at("SHARE_STATUS"), "decrypt");
    EXPECT_EQ(runs[1].args.at("RESULT"), "0");

    Arg lock("vault", "", 0);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_LOCK, lock)) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x3 key=32");
    conf = ReadFile(sharetest::kSmbConf);
    // A locked share is also hidden from browsing, so two lines of its section differ from the
    // unlocked state.
    EXPECT_NE(conf.find("\tbrowseable=no\n\tencryption=show\n"), std::string::npos) << conf;
    EXPECT_FALSE(FileExists("/volume1/vault"));
    EXPECT_EQ(PluginRuns(w).size(), 4u);

    // The caller's record: unlocked and locked in memory only.
    ORVASHARE *pShare = sharetest::GetShare("vault");
    ASSERT_NE(nullptr, pShare);
    Arg own("vault", "pw-Kq4", 2, pShare);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_UNLOCK, own));
    EXPECT_EQ(2u, pShare->status & 3);
    // The caller's record now says 2 while the stored one still says 3. The configuration and the
    // number of plugin runs stay as they were too.
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x3 key=32");
    EXPECT_EQ(conf, ReadFile(sharetest::kSmbConf));
    EXPECT_EQ(PluginRuns(w).size(), 4u);
    // One mount from the unlock by name and one from the unlock with the caller's record.
    EXPECT_EQ(2u, MountCalls().size());
    ORVAShareFree(pShare);
}

// A mount whose new state cannot be stored is undone: stored as locked, the
// share must not stay mounted where no lock by name would unmount it.
TEST_F(ShareEncrypt, UnlockNotStoredIsUndone)
{
    using namespace sharesettest;
    LayWorld(Section("vault", "/volume8/vault", "\tencryption=show\n"));  // "/volume8" is not mounted
    InstallEncTools();
    // The folder exists so that the mount itself succeeds and the failure comes at storing the
    // state.
    MkdirP("/volume8");
    Arg key("vault", "pw-Kq4", 2);
    ASSERT_EQ(0, Act(ORVA_SHARE_ENC_KEY_CREATE, key));
    Arg unlock("vault", "pw-Kq4", 2);
    size_t mark = SyslogMark();
    EXPECT_EQ(-1, Act(ORVA_SHARE_ENC_UNLOCK, unlock));
    // The error of the failed store has to outlast the unmount that follows it.
    EXPECT_EQ(0x8300u, OLIBCErrGet());
    EXPECT_TRUE(SyslogHas(mark, "share_enc_record_store:<digits> ORVAShareSet(vault) failed, orvaerr=0x8300"));
    EXPECT_EQ(1u, MountCalls().size());
    // One mount matched by one unmount shows that the unlock went through and was then taken back.
    EXPECT_EQ(1u, FakeProgramCalls("/bin/umount").size());
    EXPECT_FALSE(FileExists("/volume8/vault"));
    EXPECT_EQ(Stored("vault"), "vault /volume8/vault \"\" status=0x3 key=32");
}
