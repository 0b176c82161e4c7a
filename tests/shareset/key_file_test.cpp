// Share key files: creation with backups, the passphrase check, restores,
// rename and export.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sandbox/planted_harness.h"
#include "share_enc_test_util.h"

using namespace enctest;

// Adds nothing to EncCase; it only groups these tests under their own name.
class KeyFile : public EncCase {};

namespace {

const std::string kKey = "/usr/orva/etc/.encrypt/photos";

// The modes as the tests show them: 2 stores the passphrase itself, 3 stores H(passphrase), 4
// works from the passphrase already stored, and 5 writes the export file under /tmp instead of a
// stored key.
int Create(const std::string &name, const std::string &pass, int mode)
{
    Arg arg(name, pass, mode);
    return ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &arg);
}

// More than a read: when the key file is missing or has a wrong size, the action may copy a backup
// back or create the key anew, so a call can change the key directory.
int Verify(const std::string &name, const std::string &pass, int mode)
{
    Arg arg(name, pass, mode);
    return ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_VERIFY, &arg);
}

// The full path of the first entry that starts with prefix and "@", or "" when none does. The "@"
// keeps "a" from finding a backup of "ab". Case matters here, unlike in the library, so "photos"
// does not find "PHOTOS@1000".
std::string BackupOf(const std::string &prefix)
{
    for (const std::string &e : DirEntries(kKeyDir)) {
        if (e.rfind(prefix + "@", 0) == 0) {
            return std::string(kKeyDir) + "/" + e;
        }
    }
    return "";
}

}  // namespace

TEST_F(KeyFile, HashedKeyHoldsHashUnderNameHash)
{
    InstallEncTools();
    size_t mark = SyslogMark();
    ASSERT_EQ(0, Create("photos", "s3cret", 3));
    EXPECT_EQ(H("s3cret"), Unwrap(kKey, H("photos")));
    // A mode-3 key file has 64 bytes and a mode-2 one 32. The backup table further down uses these
    // two sizes for its old backups.
    EXPECT_EQ(64, (int)ReadFile(kKey).size());
    EXPECT_EQ(0, Verify("photos", "s3cret", 3));
    EXPECT_EQ(0u, OLIBCErrGet());
    // Comes after the good check, which must leave the error at 0, so that 0xA800 is known to come
    // from the wrong passphrase.
    EXPECT_EQ(-1, Verify("photos", "wrong-Kq4", 3));
    EXPECT_EQ(0xA800u, OLIBCErrGet());
    EXPECT_NE("", BackupOf("photos"));  // first backup of a mode-3 key
    // H("photos") is listed beside the passphrase because it is what opens the key file: whoever
    // has it and the file can unwrap the contents.
    ExpectSecretsKept(mark, {"s3cret", H("s3cret"), H("photos")});
}

TEST_F(KeyFile, PlainKeyHoldsPassphraseAndStoredModeReadsIt)
{
    InstallEncTools();
    size_t mark = SyslogMark();
    ASSERT_EQ(0, Create("photos", "s3cret", 2));
    EXPECT_EQ("s3cret", Unwrap(kKey, H("photos")));
    EXPECT_EQ(32, (int)ReadFile(kKey).size());
    // Built by hand because the passphrase comes back in the argument, and Verify() would drop
    // that on return. Mode 4 needs no passphrase from the caller.
    Arg arg("photos", "", 4);
    ASSERT_EQ(0, ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_VERIFY, &arg));
    EXPECT_STREQ("s3cret", arg.a.szPassphrase);
    ExpectSecretsKept(mark, {"s3cret", H("photos")});
}

// Restores of a missing or damaged key file before the check.
TEST_F(KeyFile, RestoreTable)
{
    // In the third row neither key nor backup is left, and the check succeeds by creating a key
    // from the given passphrase. The last row has a good backup, but the stored mode does not use
    // it and fails with 0xA900.
    struct Case {
        const char *what;
        bool removeKey;
        int keyBytes;  // 0: leave the key as made; else replace by so many bytes
        bool keepBackup;
        int mode;
        int ret;
        unsigned err;
        const char *log;
    } cases[] = {
        {"missing key, 64-byte backup", true, 0, true, 3, 0, 0,
         "share_enc_key_verify:<digits> [<any>] not found, dump [<any>] back"},
        {"50-byte key, good backup", false, 50, true, 3, 0, 0,
         "share_enc_key_verify:<digits> [<any>] size error! dump [<any>] back"},
        {"no usable backup", true, 0, false, 3, 0, 0, "share_enc_key_verify:<digits> <any> not found. restore!"},
        {"stored mode, key missing", true, 0, true, 4, -1, 0xA900, "share_enc_key_verify:<digits> <any> not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InstallEncTools();
        // Rows share the share name, so a key or backup left by the previous one would change
        // which restore path is taken.
        system("rm -rf /usr/orva/etc/.encrypt");
        ASSERT_EQ(0, Create("photos", "s3cret", 3));
        std::string backup = BackupOf("photos");
        ASSERT_NE("", backup);
        if (!c.keepBackup) {
            unlink(backup.c_str());
        }
        if (c.removeKey) {
            unlink(kKey.c_str());
        } else {
            // 50 bytes fit neither the 32-byte nor the 64-byte form, so the size alone gives the
            // damage away.
            WriteFile(kKey, std::string((size_t)c.keyBytes, 'x'), 0600);
        }
        size_t mark = SyslogMark();
        EXPECT_EQ(c.ret, Verify("photos", c.mode == 4 ? "" : "s3cret", c.mode));
        EXPECT_EQ(c.err, OLIBCErrGet());
        EXPECT_TRUE(SyslogHas(mark, c.log));
        if (c.ret == 0) {
            // Success alone would not show that the key is usable again. It must hold the old
            // value and still refuse another passphrase, so a restore cannot pass by accepting
            // whatever it is given.
            EXPECT_EQ(H("s3cret"), Unwrap(kKey, H("photos")));
            EXPECT_EQ(-1, Verify("photos", "other-Kq4", 3));
        }
        ExpectSecretsKept(mark, {"s3cret", H("s3cret"), H("photos")});
    }
}

// What a key creation does to an existing backup.
TEST_F(KeyFile, BackupTableOnCreate)
{
    // Mode 2 keeps a 32-byte backup and replaces a 64-byte one; mode 4 does the reverse. Mode 3
    // keeps 64 bytes but deletes a 32-byte backup without making a new one, so a backup holding
    // the bare passphrase does not outlive the change.
    struct Case {
        int mode;
        int backupBytes;    // 0: no backup
        const char *after;  // "first", "replaced", "deleted", "kept"
    } cases[] = {
        {2, 0, "first"},    {3, 0, "first"}, {4, 32, "replaced"}, {2, 64, "replaced"},
        {3, 32, "deleted"}, {3, 64, "kept"}, {2, 32, "kept"},     {4, 64, "kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.backupBytes));
        InstallEncTools();
        system("rm -rf /usr/orva/etc/.encrypt");
        if (c.mode == 4) {
            // Mode 4 reads the passphrase from an existing key, so one has to be there. This
            // creation also leaves a backup of its own, which the loop below removes so that only
            // the planted one counts.
            ASSERT_EQ(0, Create("photos", "s3cret", 2));  // the stored passphrase
        }
        MkdirP(kKeyDir, 0700);
        for (const std::string &e : DirEntries(kKeyDir)) {
            if (e.find('@') != std::string::npos) {
                unlink((std::string(kKeyDir) + "/" + e).c_str());
            }
        }
        // Upper case serves two ends: the library must match it to "photos" regardless of case,
        // and the case-sensitive BackupOf("photos") can then find only a newly made backup.
        const std::string old = std::string(kKeyDir) + "/PHOTOS@1000";
        // Filler of the right length is enough, since the choice shows in the size; the same bytes
        // later prove that a kept backup was not rewritten.
        const std::string oldBytes((size_t)c.backupBytes, 'b');
        if (c.backupBytes) {
            WriteFile(old, oldBytes, 0600);
        }
        ASSERT_EQ(0, Create("photos", "s3cret", c.mode));
        std::string now = BackupOf("photos");
        if (std::string(c.after) == "kept") {
            EXPECT_EQ(old, BackupOf("PHOTOS"));
            EXPECT_EQ(oldBytes, ReadFile(old));
        } else if (std::string(c.after) == "deleted") {
            EXPECT_FALSE(FileExists(old));
            EXPECT_EQ("", now);
        } else {
            // Shared by "first" and "replaced". A new backup must be a byte copy of the key just
            // written and readable by its owner only.
            EXPECT_FALSE(FileExists(old));
            ASSERT_NE("", now);
            EXPECT_EQ(ReadFile(kKey), ReadFile(now));
            EXPECT_EQ(0600u, FileMode(now));
        }
    }
}

TEST_F(KeyFile, BackupMatchesNameInAnyCaseButNotAPrefix)
{
    InstallEncTools();
    MkdirP(kKeyDir, 0700);
    ASSERT_EQ(0, Create("a", "pw-Kq4", 2));
    ASSERT_EQ(0, Create("ab", "pw2-Kq4", 2));
    std::string backupA = BackupOf("a");
    ASSERT_NE("", backupA);
    std::string renamed = std::string(kKeyDir) + "/A@123";
    // The upper-case name makes the restore of "a" depend on a match that ignores case, while "ab"
    // tests that a shared first letter is not enough.
    ASSERT_EQ(0, rename(backupA.c_str(), renamed.c_str()));
    // "ab" lost its key and its backup: only "A@123" is there, which is a's.
    unlink(BackupOf("ab").c_str());
    unlink((std::string(kKeyDir) + "/ab").c_str());
    unlink((std::string(kKeyDir) + "/a").c_str());
    // "a" must come back from A@123 with its old passphrase. "ab" is then checked with a
    // passphrase it never had; that can succeed only if its key is created anew, because a copy of
    // A@123 would not hold new-Kq4.
    EXPECT_EQ(0, Verify("a", "pw-Kq4", 2));
    EXPECT_EQ("pw-Kq4", Unwrap(std::string(kKeyDir) + "/a", H("a")));  // copied back from A@123
    EXPECT_EQ(0, Verify("ab", "new-Kq4", 2));                          // recreated, not a's key
    EXPECT_EQ("new-Kq4", Unwrap(std::string(kKeyDir) + "/ab", H("ab")));
}

TEST_F(KeyFile, RenameRewrapsKeyAndBackup)
{
    InstallEncTools();
    ASSERT_EQ(0, Create("a", "pw-Kq4", 3));
    std::string backup = BackupOf("a");
    ASSERT_NE("", backup);
    // The part from "@" on. The renamed backup must carry the same stamp, so a backup "a@N"
    // becomes "b@N".
    std::string stamp = backup.substr(backup.find('@'));
    ORVASHARE *pOld = MakeShare("a", "/volume1/a", 3);
    // The argument's name is the new one, and the record passed with it still has the old one.
    Arg arg("b", "", 0, pOld);
    size_t mark = SyslogMark();
    ASSERT_EQ(0, ORVAShareEncryptionAction(ORVA_SHARE_ENC_REWRAP, &arg));
    EXPECT_FALSE(FileExists(std::string(kKeyDir) + "/a"));
    // The key is wrapped under H of the share name, so moving the file would not do: the same
    // contents must now open with H("b").
    EXPECT_EQ(H("pw-Kq4"), Unwrap(std::string(kKeyDir) + "/b", H("b")));
    EXPECT_EQ(std::string(kKeyDir) + "/b" + stamp, BackupOf("b"));
    EXPECT_EQ(H("pw-Kq4"), Unwrap(BackupOf("b"), H("b")));
    EXPECT_EQ("", BackupOf("a"));
    ExpectSecretsKept(mark, {H("pw-Kq4"), H("a"), H("b")});

    // Equal names: nothing happens.
    Arg same("a", "", 0, pOld);
    std::string before = ReadFile(std::string(kKeyDir) + "/b");
    EXPECT_EQ(0, ORVAShareEncryptionAction(ORVA_SHARE_ENC_REWRAP, &same));
    EXPECT_EQ(before, ReadFile(std::string(kKeyDir) + "/b"));
    ORVAShareFree(pOld);
}

TEST_F(KeyFile, FailingRewrapLeavesKeyAndBackup)
{
    InstallEncTools();
    ASSERT_EQ(0, Create("a", "pw-Kq4", 3));
    std::string backup = BackupOf("a");
    std::string key = ReadFile(std::string(kKeyDir) + "/a");
    std::string backupBytes = ReadFile(backup);
    // Set after the creation, so the key and backup are good and only the rename fails. The old
    // pair must then stay byte for byte and no key for "b" may appear.
    FailTool("rewrap");
    ORVASHARE *pOld = MakeShare("a", "/volume1/a", 3);
    Arg arg("b", "", 0, pOld);
    size_t mark = SyslogMark();
    EXPECT_EQ(-1, ORVAShareEncryptionAction(ORVA_SHARE_ENC_REWRAP, &arg));
    EXPECT_TRUE(SyslogHas(mark, "share_enc_key_rewrap:<digits> rewrap key failed."));
    EXPECT_EQ(key, ReadFile(std::string(kKeyDir) + "/a"));
    EXPECT_FALSE(FileExists(std::string(kKeyDir) + "/b"));
    EXPECT_EQ(backupBytes, ReadFile(backup));
    ORVAShareFree(pOld);
}

TEST_F(KeyFile, FailingWrapKeepsBackup)
{
    InstallEncTools();
    ASSERT_EQ(0, Create("photos", "s3cret", 3));
    std::string backup = BackupOf("photos");
    std::string bytes = ReadFile(backup);
    // Must follow the first creation, which needs a working wrap. Mode 2 over a 64-byte backup
    // would normally replace it, so finding the old bytes shows that the backup is not given up
    // before the new key is wrapped.
    FailTool("wrap");
    size_t mark = SyslogMark();
    EXPECT_EQ(-1, Create("photos", "s3cret", 2));
    EXPECT_TRUE(SyslogHas(mark, "share_enc_key_create:<digits> wrap key failed."));
    EXPECT_EQ(bytes, ReadFile(backup));
}

// The export download, and giving the file back.
TEST_F(KeyFile, ExportSendsHeaderAndBytesThenImportUnlocks)
{
    InstallEncTools();
    ASSERT_EQ(0, Create("photos", "s3cret", 3));
    // A link planted at the export name is replaced, its target untouched.
    WriteFile("/root/target", "keep", 0644);
    symlink("/root/target", "/tmp/.exportkey.photos");
    size_t mark = SyslogMark();
    Arg exp("photos", "s3cret", 5);
    ASSERT_EQ(0, ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &exp));
    EXPECT_EQ("keep", ReadFile("/root/target"));
    // Read now because sending the export removes the file.
    std::string wrapped = ReadFile("/tmp/.exportkey.photos");

    // Text still buffered for the real output would otherwise land in /root/out ahead of the
    // header.
    fflush(stdout);
    int saved = dup(1);
    int fd = open("/root/out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    Arg send("photos", "", 0);
    int rc = ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_EXPORT, &send);
    // The reverse of the flush above: the header must reach /root/out before descriptor 1 points
    // back. The result is asserted only after that, so a failure does not leave the test's output
    // redirected.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    ASSERT_EQ(0, rc);
    EXPECT_EQ("Content-Type:application/octet-stream\nContent-Disposition:inline; filename=\"photos.key\"\n\n" +
                  wrapped,
              ReadFile("/root/out"));
    EXPECT_FALSE(FileExists("/tmp/.exportkey.photos"));

    // Import: the sent bytes, given back, unlock.
    WriteFile("/root/photos.key", wrapped, 0600);
    ORVASHARE *pShare = MakeShare("photos", "/volume1/photos", 3);
    // Mode 5 with an empty passphrase: the unlock takes its secret from szKeyFile alone.
    Arg imp("photos", "", 5, pShare);
    snprintf(imp.a.szKeyFile, sizeof(imp.a.szKeyFile), "/root/photos.key");
    EXPECT_EQ(0, ORVAShareEncryptionAction(ORVA_SHARE_ENC_UNLOCK, &imp));
    // The low two status bits go from 3, locked, to 2, mounted. The given key file is used up by
    // the unlock, and the mount tool receives the passphrase itself on standard input.
    EXPECT_EQ(2u, pShare->status & 3);
    EXPECT_FALSE(FileExists("/root/photos.key"));
    ASSERT_EQ(1u, MountCalls().size());
    EXPECT_EQ("passphrase_passwd=s3cret\n", MountCalls()[0].stdinData);
    ORVAShareFree(pShare);
    ExpectSecretsKept(mark, {"s3cret", H("s3cret"), H("photos")});
}

namespace {

// The export action's result and what it sent to standard output.
int SendExport(const std::string &name, std::string *pOut)
{
    // Same redirection as in the test above, with descriptor 1 put back before returning, also
    // when the action fails. O_TRUNC matters because the caller runs this repeatedly and a refused
    // export must read as "".
    fflush(stdout);
    const int saved = dup(1);
    const int fd = open("/root/out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    Arg send(name, "", 0);
    const int rc = ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_EXPORT, &send);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    *pOut = ReadFile("/root/out");
    return rc;
}

}  // namespace

// Whatever another user put at the export name first is neither sent as the
// key (a hard link to a file of root's would be downloaded) nor written
// through; the wrap's own file replaces it.
TEST_F(KeyFile, PlantedExportNameIsNeitherSentNorWrittenThrough)
{
    InstallEncTools();
    ASSERT_EQ(0, Create("photos", "s3cret", 3));
    const std::string path = "/tmp/.exportkey.photos";
    for (orvatest::Plant plant : orvatest::AllPlants()) {
        SCOPED_TRACE(orvatest::PlantName(plant));
        {
            // First half: the export meets the planted file directly and must refuse it without
            // output. The block ends this planting before the same path is planted again.
            orvatest::Planted planted(path, plant);
            std::string out;
            EXPECT_EQ(-1, SendExport("photos", &out));
            EXPECT_EQ("", out);
            EXPECT_TRUE(planted.Untouched());
        }
        // Second half: now the key creation meets the plant. It must put its own file there
        // instead of writing into what it finds.
        orvatest::Planted planted(path, plant);
        Arg exp("photos", "s3cret", 5);
        ASSERT_EQ(0, ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &exp));
        EXPECT_TRUE(planted.Untouched());
        struct stat st;
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        // Regular, owned by root, with a single link and no access for group or others: a leftover
        // link or a reused foreign file would fail one of these.
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 && (st.st_mode & 077) == 0);
        const std::string wrapped = ReadFile(path);
        std::string out;
        EXPECT_EQ(0, SendExport("photos", &out));
        EXPECT_EQ("Content-Type:application/octet-stream\nContent-Disposition:inline; filename=\"photos.key\"\n\n" +
                      wrapped,
                  out);
        EXPECT_TRUE(planted.Untouched());
    }
}

TEST_F(KeyFile, ExportToClosedPipeFailsAndRemovesFile)
{
    InstallEncTools();
    Arg exp("photos", "s3cret", 5);
    ASSERT_EQ(0, ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &exp));
    // By default a write to a pipe without a reader kills the process; ignored, the write fails
    // and the action can report it.
    signal(SIGPIPE, SIG_IGN);
    int p[2];
    ASSERT_EQ(0, pipe(p));
    // With the read end closed before the export starts, output to descriptor 1 has nowhere to go.
    close(p[0]);
    fflush(stdout);
    int saved = dup(1);
    dup2(p[1], 1);
    close(p[1]);
    size_t mark = SyslogMark();
    Arg send("photos", "", 0);
    int rc = ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_EXPORT, &send);
    // The failed write may leave the error flag set on stdout, which would outlast the switch back
    // to the real output.
    clearerr(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(-1, rc);
    EXPECT_TRUE(SyslogHas(mark, "share_enc_key_export:<digits> after write"));
    // The file holds the wrapped key, so it is removed after a failed send as well; another try
    // needs a new export file.
    EXPECT_FALSE(FileExists("/tmp/.exportkey.photos"));
}
