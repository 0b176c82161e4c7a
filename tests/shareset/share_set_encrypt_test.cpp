// Encryption and permanent decryption with the share set, encrypted shares
// created locked, and the key files and data folder following an encrypted
// share's name and path.
#include <errno.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "orva/base.h"
#include "orva/error.h"
#include "orva/share_set.h"
#include "sandbox/sleep_harness.h"
#include "share_enc_test_util.h"
#include "share_set_data_util.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::FileExists;
using orvatest::ReadFile;

class ShareSetEncrypt : public enctest::EncCase {};

namespace {

constexpr char kPass[] = "s3cret";

bool MountedAt(const std::string &path)
{
    return ReadFile("/proc/self/mounts").find(" " + path + " ") != std::string::npos;
}

// Entries of a folder whose name begins with prefix.
std::vector<std::string> EntriesLike(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &e : enctest::DirEntries(dir)) {
        if (e.rfind(prefix, 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

// "vault" on "/volume1" with data, its plain-mode key file written by the
// caller (what the encryption reads the passphrase from), smb.conf as the
// dump writes it.
void LayVault()
{
    LayWorld(Section("vault", "/volume1/vault"));
    enctest::InstallEncTools();
    LayData("/volume1/vault");
    enctest::Arg key("vault", kPass, ORVA_SHARE_ENC_KEY_PLAIN);
    ASSERT_EQ(ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &key), 0);
    sharetest::OpenAndDump();
    orvatest::SleepSwitch(true);  // the second the forbidden mode waits
}

int SetVault(const char *szName, const char *szPath, uint32_t status, const char *szOld = "vault")
{
    ORVASHARE rec = Record(szName, szPath, status);
    OLIBCErrSet(0);
    return ORVAShareSet(szOld, &rec, nullptr);
}

int Unlock(const char *szName)
{
    enctest::Arg arg(szName, kPass, ORVA_SHARE_ENC_KEY_HASHED);
    return ORVAShareEncryptionAction(ORVA_SHARE_ENC_UNLOCK, &arg);
}

int Lock(const char *szName)
{
    enctest::Arg arg(szName, "", ORVA_SHARE_ENC_KEY_HASHED);
    return ORVAShareEncryptionAction(ORVA_SHARE_ENC_LOCK, &arg);
}

}  // namespace

TEST_F(ShareSetEncrypt, NameTooLongForTheEncryptionRenamesNothing)
{
    orvatest::WriteFile("/usr/orva/orvasdk/texts/enu/events", "[11800000]\n11800D14=Folder @1\n11800D15=File @1\n");
    struct Case {
        bool fDir;
        const char *szEvent;
    } cases[] = {{true, "3 Folder "}, {false, "3 File "}};
    LayVault();
    for (const Case &c : cases) {
        const std::string longName = "/volume1/vault/sub/" + std::string(143, c.fDir ? 'd' : 'f');
        SCOPED_TRACE(longName);
        if (c.fDir) {
            orvatest::MkdirP(longName);
        } else {
            orvatest::WriteFile(longName, "x");
        }
        const auto data = Tree("/volume1/vault");
        const std::string conf = ReadFile(sharetest::kSmbConf);
        EXPECT_EQ(SetVault("vault", "/volume1/vault", ORVA_SHARE_ENC_MOUNTED), -1);
        EXPECT_EQ(OLIBCErrGet(), 0xC300u);
        const std::vector<std::string> events = Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.szEvent + longName);
        EXPECT_EQ(Tree("/volume1/vault"), data);
        EXPECT_TRUE(EntriesLike("/volume1", "vault_bkp").empty());
        EXPECT_FALSE(FileExists("/volume1/@vault@"));
        EXPECT_TRUE(enctest::MountCalls().empty());
        EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x0 key=32");
        EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
        ASSERT_EQ(system(("rm -rf '" + longName + "'").c_str()), 0);
    }
}

TEST_F(ShareSetEncrypt, EncryptedThenDecryptedForGood)
{
    LayVault();
    const auto data = Tree("/volume1/vault");
    ASSERT_EQ(SetVault("vault", "/volume1/vault", ORVA_SHARE_ENC_MOUNTED), 0) << std::hex << OLIBCErrGet();
    // The clear copy is gone; the files are seen through the mount of the
    // data folder.
    EXPECT_TRUE(EntriesLike("/volume1", "vault_bkp").empty());
    EXPECT_TRUE(EntriesLike("/volume1/@tmp", "vault").empty());
    EXPECT_TRUE(MountedAt("/volume1/vault"));
    EXPECT_EQ(Tree("/volume1/vault"), data);
    const std::vector<orvatest::FakeCall> mounts = enctest::MountCalls();
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].argv[1], "/volume1/@vault@");
    EXPECT_EQ(mounts[0].argv[2], "/volume1/vault");
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x2 key=32");
    // The key file now holds the hashed passphrase.
    EXPECT_EQ(enctest::Unwrap(std::string(enctest::kKeyDir) + "/vault", enctest::H("vault")), enctest::H(kPass));
    EXPECT_NE(ReadFile(sharetest::kSmbConf).find("[vault]\n"), std::string::npos);

    // Decrypted and renamed at once: the old name's key files go.
    ASSERT_EQ(SetVault("a", "/volume1/vault", 0), 0) << std::hex << OLIBCErrGet();
    EXPECT_FALSE(MountedAt("/volume1/vault"));
    EXPECT_EQ(Tree("/volume1/vault"), data);
    EXPECT_FALSE(FileExists("/volume1/@vault@"));
    EXPECT_TRUE(enctest::DirEntries(enctest::kKeyDir).empty());
    EXPECT_TRUE(EntriesLike("/volume1/@tmp", "vault").empty());
    EXPECT_EQ(Stored("a"), "a /volume1/vault \"\" status=0x0 key=32");
}

// A copy into the encrypted folder that fails puts everything back: the
// clear folder, its files, the record and smb.conf.
TEST_F(ShareSetEncrypt, FailedCopyIntoTheEncryptedFolderIsUndone)
{
    LayVault();
    const auto data = Tree("/volume1/vault");
    const std::string conf = ReadFile(sharetest::kSmbConf);
    const std::string stored = Stored("vault");
    orvatest::FaultAdd(FK_OP_WRITE, "/volume1/*vault*/sub/*", 1, EIO);
    EXPECT_EQ(SetVault("vault", "/volume1/vault", ORVA_SHARE_ENC_MOUNTED), -1);
    orvatest::FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x3B00u);
    EXPECT_EQ(enctest::MountCalls().size(), 1u);  // it got as far as the mount
    EXPECT_FALSE(MountedAt("/volume1/vault"));
    EXPECT_EQ(Tree("/volume1/vault"), data);
    EXPECT_FALSE(FileExists("/volume1/@vault@"));
    EXPECT_TRUE(EntriesLike("/volume1", "vault_bkp").empty());
    EXPECT_EQ(Stored("vault"), stored);
    EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
}

// The clear copy waits in "@tmp" while the key goes and the encrypted folder
// takes the share's path; a failing move into place keeps it.
TEST_F(ShareSetEncrypt, FailedMoveOfTheDecryptedCopyKeepsIt)
{
    LayVault();
    const auto data = Tree("/volume1/vault");
    ASSERT_EQ(SetVault("vault", "/volume1/vault", ORVA_SHARE_ENC_MOUNTED), 0) << std::hex << OLIBCErrGet();
    const size_t mark = orvatest::SyslogMark();
    orvatest::FaultAdd(FK_OP_RENAME, "/volume1/@tmp/vault", 1, EIO);
    EXPECT_EQ(SetVault("vault", "/volume1/vault", 0), -1);
    orvatest::FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x3A00u);
    EXPECT_EQ(Tree("/volume1/@tmp/vault"), data);
    // The key is gone: the record no longer claims it.
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x0 key=32");
    EXPECT_TRUE(
        orvatest::SyslogHas(mark,
                            "share_set_modify:<digits> Share [vault]: the copied data stays at [/volume1/@tmp/vault]"));
}

// A locked share moved on its volume and to another, renamed, unlocked and
// renamed again while mounted: its data folder and key files follow.
TEST_F(ShareSetEncrypt, EncryptedShareKeepsItsKeyAndDataAcrossChanges)
{
    LayWorld("");
    enctest::InstallEncTools();
    orvatest::SleepSwitch(true);
    // Created locked: the caller makes the key and unlocks it.
    ORVASHARE mounted = Record("vault", "/volume1/vault", ORVA_SHARE_ENC_MOUNTED);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet(nullptr, &mounted, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(Stored("vault"), "<none>");
    ORVASHARE locked = Record("vault", "/volume1/vault", ORVA_SHARE_ENC_LOCKED);
    ASSERT_EQ(ORVAShareSet(nullptr, &locked, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(orvatest::FileMode("/volume1/@vault@"), 0777u);
    enctest::Arg key("vault", kPass, ORVA_SHARE_ENC_KEY_HASHED);
    ASSERT_EQ(ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &key), 0);
    ASSERT_EQ(Unlock("vault"), 0);
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x2 key=32");
    orvatest::WriteFile("/volume1/vault/f", "kept", 0644);
    ASSERT_EQ(Lock("vault"), 0);
    ASSERT_EQ(ReadFile("/volume1/@vault@/f"), "kept");

    // Name and path on the same volume: the data folder is renamed.
    ASSERT_EQ(SetVault("a", "/volume1/a", ORVA_SHARE_ENC_LOCKED), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/@a@/f"), "kept");
    EXPECT_FALSE(FileExists("/volume1/@vault@"));
    EXPECT_EQ(enctest::DirEntries(enctest::kKeyDir).size(), 2u);  // the key and its backup
    EXPECT_TRUE(EntriesLike(enctest::kKeyDir, "vault").empty());
    EXPECT_TRUE(FileExists(std::string(enctest::kKeyDir) + "/a"));

    // To another volume: the data folder moves through "@tmp".
    ASSERT_EQ(SetVault("a", "/volume2/a", ORVA_SHARE_ENC_LOCKED, "a"), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume2/@a@/f"), "kept");
    EXPECT_FALSE(FileExists("/volume1/@a@"));
    EXPECT_FALSE(FileExists("/volume2/@tmp/@a@"));
    EXPECT_EQ(Stored("a"), "a /volume2/a \"\" status=0x3 key=32");
    ASSERT_EQ(Unlock("a"), 0);
    EXPECT_EQ(ReadFile("/volume2/a/f"), "kept");

    // Mounted: its path stays; its name may change, and the key follows.
    EXPECT_EQ(SetVault("a", "/volume2/b", ORVA_SHARE_ENC_MOUNTED, "a"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile("/volume2/a/f"), "kept");
    ASSERT_EQ(SetVault("b", "/volume2/a", ORVA_SHARE_ENC_MOUNTED, "a"), 0) << std::hex << OLIBCErrGet();
    EXPECT_FALSE(FileExists(std::string(enctest::kKeyDir) + "/a"));
    ASSERT_EQ(Lock("b"), 0);
    ASSERT_EQ(Unlock("b"), 0);
    EXPECT_EQ(ReadFile("/volume2/a/f"), "kept");
}
