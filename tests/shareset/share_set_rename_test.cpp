// Renaming and moving a share on its volume with the share set, changing
// only its settings, and writing back an encrypted share's lock state.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "orva/error.h"
#include "orva/share_set.h"
#include "sandbox/exportent_harness.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::FileExists;
using orvatest::MkdirP;
using orvatest::ReadFile;
using orvatest::WriteFile;

namespace {

// Shared by the set-up and the expectations, so that a rename may change only the path in front of
// it.
const std::string kRule = "(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";
// Six settings name "docs". The text is kept whole so that tests can compare the entire file and
// notice a change to any line.
const char kInfoText[] =
    "defshare=\"docs\"\nftpanonymousroot=\"docs\"\nusbcopyfolder=\"docs\"\nsdcopyfolder=\"docs\"\n"
    "time_machine_share=\"docs\"\ntime_machine_share_map=\"docs\"\n";

// "docs" named by every setting that follows a rename, "other" beside it,
// "photo" with its service link; an NFS rule on "docs".
World LayRenameWorld()
{
    World w = LayWorld(Section("docs", "/volume1/docs") + Section("other", "/volume1/other") +
                           Section("photo", "/volume1/photo"),
                       "supportNFS=\"yes\"\nsdcopy=\"yes\"\nusbcopy=\"yes\"\nsupportphoto=\"yes\"\n", kInfoText);
    for (const char *sz : {"/volume1/docs/sub", "/volume1/other", "/volume1/photo", "/volume1/@eaDir/docs"}) {
        MkdirP(sz);
    }
    WriteFile("/volume1/docs/sub/f", "data", 0644);
    // This metadata lies outside the share's own folder, so moving "/volume1/docs" does not carry
    // it along; it has to be renamed separately.
    WriteFile("/volume1/@eaDir/docs/ORVA@attr", "meta", 0644);
    orvatest::InstallExportLib();
    WriteFile("/etc/exports", "\n/volume1/docs\thost" + kRule, 0644);
    WriteFile("/etc/exports_map", "\n/volume1/docs\thost" + kRule, 0644);
    sharetest::OpenAndDump();
    return w;
}

std::string InfoValue(const std::string &key)
{
    const std::string text = ReadFile(kInfo);
    const size_t at = text.find("\n" + key + "=");
    // The newline in the search keeps a key from matching inside a longer one, but it also misses
    // a key on the first line. That case, such as "defshare" in kInfoText, is caught by testing
    // the start of the text.
    const size_t start = at == std::string::npos ? (text.rfind(key + "=", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos) {
        return "<none>";
    }
    const size_t end = text.find('\n', start);
    // For defshare="docs" at the start of the text, start is 0, the key has 8 characters and end
    // is 15. The value is then the 6 characters from offset 9, quotes included.
    return text.substr(start + key.size() + 1, end - start - key.size() - 1);
}

std::string LinkOf(const std::string &path)
{
    char sz[4096];
    const ssize_t cch = readlink(path.c_str(), sz, sizeof(sz) - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    return cch < 0 ? std::string("<none>") : std::string(sz, static_cast<size_t>(cch));
}

}  // namespace

TEST(ShareSetRename, EverythingNamingTheShareFollows)
{
    const World w = LayRenameWorld();
    // Name, path and comment all change in one set, so the checks below cover the rename and the
    // folder move together.
    ORVASHARE rec = Record("docs2", "/volume1/docs2", 0, "renamed");
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Stored("docs2"), "docs2 /volume1/docs2 \"renamed\" status=0x0 key=32");
    EXPECT_EQ(Stored("docs"), "<none>");
    EXPECT_EQ(ReadFile("/volume1/docs2/sub/f"), "data");
    EXPECT_FALSE(FileExists("/volume1/docs"));
    EXPECT_EQ(ReadFile("/volume1/@eaDir/docs2/ORVA@attr"), "meta");
    EXPECT_FALSE(FileExists("/volume1/@eaDir/docs"));
    const std::string conf = ReadFile(sharetest::kSmbConf);
    EXPECT_NE(conf.find("[docs2]\n"), std::string::npos) << conf;
    EXPECT_EQ(conf.find("[docs]\n"), std::string::npos) << conf;
    for (const char *szKey : {"defshare", "ftpanonymousroot", "usbcopyfolder", "sdcopyfolder", "time_machine_share",
                              "time_machine_share_map"}) {
        EXPECT_EQ(InfoValue(szKey), "\"docs2\"") << szKey;
    }
    EXPECT_EQ(ReadFile("/etc/exports"), "\n/volume1/docs2\thost" + kRule);
    const std::vector<PluginRun> runs = PluginRuns(w);
    ASSERT_EQ(runs.size(), 2u);
    // One set runs the plugin twice. The second run is given the old path beside the new one.
    EXPECT_EQ(runs[1].args.at("ORIGIN_SHARE_PATH"), "/volume1/docs");
    EXPECT_EQ(runs[1].args.at("SHARE_PATH"), "/volume1/docs2");

    // Another share's rename leaves them all.
    const std::string info = ReadFile(kInfo);
    // The snapshot above was taken after the first rename, so it already names "docs2" and must
    // survive this one unchanged.
    ORVASHARE other = Record("other2", "/volume1/other2");
    ASSERT_EQ(ORVAShareSet("other", &other, nullptr), 0);
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(ReadFile("/etc/exports"), "\n/volume1/docs2\thost" + kRule);

    // A service's share: its link follows the new path.
    ORVASHARE photo = Record("photo", "/volume1/pictures");
    ASSERT_EQ(ORVAShareSet("photo", &photo, nullptr), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/pictures");
}

TEST(ShareSetRename, TakenTargetPathRefused)
{
    const World w = LayRenameWorld();
    MkdirP("/volume1/busy");
    WriteFile("/volume1/busy/x", "theirs", 0644);
    WriteFile("/volume1/plainfile", "x", 0644);
    const std::string conf = ReadFile(sharetest::kSmbConf);
    // A folder with something in it and a plain file are refused alike, with the same error. The
    // name stays "docs", so only the target path can be the cause.
    for (const char *szPath : {"/volume1/busy", "/volume1/plainfile"}) {
        ORVASHARE rec = Record("docs", szPath);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareSet("docs", &rec, nullptr), -1) << szPath;
        EXPECT_EQ(OLIBCErrGet(), 0x3A00u) << szPath;
    }
    EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
    EXPECT_EQ(ReadFile("/volume1/busy/x"), "theirs");
    EXPECT_EQ(ReadFile("/volume1/docs/sub/f"), "data");
    EXPECT_EQ(ReadFile(kInfo), kInfoText);

    // A file system mounted below the folder would not follow it.
    orvatest::MountTmpfs("/volume1/docs/sub/disk");
    // The target does not exist here, so the mount two levels down is the only obstacle. It has an
    // error of its own, distinct from that of a taken target.
    ORVASHARE moved = Record("docs", "/volume1/moved");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet("docs", &moved, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x9A00u);
    EXPECT_FALSE(FileExists("/volume1/moved"));
    // The mount has to go before the next step, or the move to the empty folder would be refused
    // for the same reason.
    orvatest::Unmount("/volume1/docs/sub/disk");

    // An empty folder gives way.
    MkdirP("/volume1/empty");
    ORVASHARE rec = Record("docs", "/volume1/empty");
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/empty/sub/f"), "data");
}

TEST(ShareSetRename, FailedRenameOrCopyDestinationChangesNothing)
{
    const World w = LayRenameWorld();
    const std::string conf = ReadFile(sharetest::kSmbConf);
    // The same inode afterwards shows that the share still has its original folder and not a copy
    // made under the old path.
    const ino_t inode = InodeOf("/volume1/docs");
    // An err of 0 means that the code is not checked, only the failure. nth picks which matching
    // rename fails: with 2, the SD copy setting is written first and the USB one fails, so the
    // first write has to be undone.
    struct Case {
        const char *szWhat;
        FkOp op;
        const char *szPattern;
        uint32_t err;
        unsigned nth = 1;
    } cases[] = {
        {"folder rename", FK_OP_RENAME, "/volume1/docs", 0x2800},
        {"SD copy write", FK_OP_RENAME, "/etc/orvainfo.conf.*", 0},
        {"USB copy write, the SD one put back", FK_OP_RENAME, "/etc/orvainfo.conf.*", 0, 2},
    };
    // The world is laid only once. Each case relies on the one before having left everything as it
    // was.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        ORVASHARE rec = Record("docs2", "/volume1/docs2");
        OLIBCErrSet(0);
        const int id = orvatest::FaultAdd(c.op, c.szPattern, c.nth, EIO);
        EXPECT_EQ(ORVAShareSet("docs", &rec, nullptr), -1);
        // Exactly one hit proves that the intended step was reached and failed, and that a write
        // putting the old settings back was not stopped by the same fault.
        EXPECT_EQ(orvatest::FaultHits(id), 1u);
        orvatest::FaultClearAll();
        if (c.err != 0) {
            EXPECT_EQ(OLIBCErrGet(), c.err);
        }
        EXPECT_EQ(Stored("docs"), "docs /volume1/docs \"\" status=0x0 key=32");
        EXPECT_EQ(Stored("docs2"), "<none>");
        EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
        EXPECT_EQ(InodeOf("/volume1/docs"), inode);
        EXPECT_FALSE(FileExists("/volume1/docs2"));
        EXPECT_EQ(ReadFile("/etc/exports"), "\n/volume1/docs\thost" + kRule);
        // Comparing the whole file also shows that no setting was left at "docs2" by a write that
        // had succeeded before the failure.
        EXPECT_EQ(ReadFile(kInfo), kInfoText);
    }
}

TEST(ShareSetRename, CommentOnlyChangeMovesNothing)
{
    const World w = LayRenameWorld();
    const ino_t inode = InodeOf("/volume1/docs");
    // Cleared after the set-up, so that the journal holds only what the set itself causes.
    orvatest::ServiceJournalClear();
    ORVASHARE rec = Record("docs", "/volume1/docs", 0, "new words");
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0);
    EXPECT_EQ(Stored("docs"), "docs /volume1/docs \"new words\" status=0x0 key=32");
    EXPECT_NE(ReadFile(sharetest::kSmbConf).find("\tcomment=\"new words\"\n"), std::string::npos);
    EXPECT_EQ(InodeOf("/volume1/docs"), inode);
    EXPECT_EQ(ReadFile("/volume1/docs/sub/f"), "data");
    EXPECT_EQ(ReadFile(kInfo), kInfoText);
    EXPECT_EQ(ReadFile("/etc/exports"), "\n/volume1/docs\thost" + kRule);
    EXPECT_TRUE(orvatest::ServiceJournal().empty());  // no Avahi restart
}

TEST(ShareSetRename, LockWriteBackKeepsTheKeyLength)
{
    const World w = LayWorld(Section("vault", "/volume1/vault", "\tencryption=yes\n\tlenEncKey=16\n"));
    MkdirP("/volume1/vault");
    ASSERT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x2 key=16");
    // The encryption module's record after a lock: state 3, and a key length
    // it does not know.
    ORVASHARE rec = Record("vault", "/volume1/vault", ORVA_SHARE_ENC_LOCKED);
    // The stored section says 16, so the record's 32 must be ignored; otherwise the lock would
    // overwrite the share's real key length.
    rec.cbEncKey = 32;
    ASSERT_EQ(ORVAShareSet("vault", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x3 key=16");
    const std::string conf = ReadFile(sharetest::kSmbConf);
    // Record() sets browseable to 1, yet a locked share is written as not browseable, with "show"
    // in place of "yes" for its encryption.
    EXPECT_NE(conf.find("\tbrowseable=no\n\tencryption=show\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\tlenEncKey=16\n"), std::string::npos) << conf;
    const std::vector<PluginRun> runs = PluginRuns(w);
    ASSERT_EQ(runs.size(), 2u);
    // The plugin gets the state as a word: "decrypt" for the mounted state 2 before the set,
    // "encrypt" for the locked state 3 after it.
    EXPECT_EQ(runs[1].args.at("ORIGIN_SHARE_STATUS"), "decrypt");
    EXPECT_EQ(runs[1].args.at("SHARE_STATUS"), "encrypt");

    // And back: unlocked.
    ORVASHARE back = Record("vault", "/volume1/vault", ORVA_SHARE_ENC_MOUNTED);
    // This record carries a key length of 32 as well, from Record(), and the stored 16 must
    // survive the way back too.
    ASSERT_EQ(ORVAShareSet("vault", &back, nullptr), 0);
    EXPECT_EQ(Stored("vault"), "vault /volume1/vault \"\" status=0x2 key=16");
}

TEST(ShareSetRename, DefaultShareWithALongName)
{
    // 32 characters of three bytes each: far more than 32 bytes.
    std::string strLong;
    // The name comes to 32 times 3, or 96 bytes, so a buffer sized by the character count would
    // cut it and the default share would no longer match.
    for (int i = 0; i < 32; i++) {
        strLong += "\xE6\x96\x87";
    }
    LayWorld(Section(strLong, "/volume1/long"), "", "defshare=\"" + strLong + "\"\n");
    MkdirP("/volume1/long");
    ORVASHARE rec = Record("short", "/volume1/long");
    ASSERT_EQ(ORVAShareSet(strLong.c_str(), &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(ReadFile(kInfo), "defshare=\"short\"\n");

    // The first rename has to recognise the long name as the old value; this one has to write it
    // as the new value. The path stays the same in both, so no folder moves.
    ORVASHARE back = Record(strLong.c_str(), "/volume1/long");
    ASSERT_EQ(ORVAShareSet("short", &back, nullptr), 0);
    EXPECT_EQ(ReadFile(kInfo), "defshare=\"" + strLong + "\"\n");
}
