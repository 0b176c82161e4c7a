// Creating shares with the share set: the folder, the record and its
// section, the plugins, the ACL tool, the right map, service bits and the
// file index.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "share/index_test_util.h"
#include "orva/error.h"
#include "orva/share_set.h"
#include "sandbox/rename_probe_harness.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::FileExists;
using orvatest::MkdirP;
using orvatest::ReadFile;
using orvatest::WriteFile;

// With no old name given, the share set creates a share, and this case follows one creation
// through the folder on disk, the stored record, the smb.conf section and the two plugin runs.
TEST(ShareSetCreate, MissingFolderMadeRecordAndSectionWritten)
{
    // A share stored beforehand shows that writing the new section keeps the ones already in
    // smb.conf.
    const World w = LayWorld(Section("public", "/volume1/public"));
    MkdirP("/volume1/public");
    // Under this mask a bare mkdir with 0777 would give 0777 & ~022 = 0755, so finding 0777 below
    // proves that the mode is set in a step of its own.
    umask(022);
    ORVASHARE rec = Record("docs", "/volume1/docs", 0, "Team docs");
    ASSERT_EQ(ORVAShareSet(nullptr, &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    struct stat st;
    ASSERT_EQ(stat("/volume1/docs", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0777u);  // whatever the umask
    EXPECT_EQ(Stored("docs"), "docs /volume1/docs \"Team docs\" status=0x0 key=32");
    const std::string conf = ReadFile(sharetest::kSmbConf);
    EXPECT_NE(conf.find("[docs]\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\tpath=/volume1/docs\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\tcomment=\"Team docs\"\n"), std::string::npos) << conf;
    // The text checks above hold on every machine; Samba's own parser is a second opinion only
    // where it is installed.
    if (sharetest::TestparmAvailable()) {
        const auto shares = sharetest::Testparm(sharetest::kSmbConf);
        ASSERT_EQ(shares.count("docs"), 1u);
        EXPECT_EQ(shares.at("docs").path, "/volume1/docs");
        EXPECT_EQ(shares.count("public"), 1u);
    }

    const std::vector<PluginRun> runs = PluginRuns(w);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].action, "--pre");
    EXPECT_EQ(runs[1].action, "--post");
    // Both runs carry the same arguments. "-" stands for the origin a new share does not have, and
    // RESULT is already "0" in the --pre run, so only the --post value tells how the work ended.
    for (const PluginRun &run : runs) {
        EXPECT_EQ(run.args.at("SHARE_NAME"), "docs");
        EXPECT_EQ(run.args.at("SHARE_PATH"), "/volume1/docs");
        EXPECT_EQ(run.args.at("SHARE_STATUS"), "normal");
        EXPECT_EQ(run.args.at("ORIGIN_SHARE_NAME"), "-");
        EXPECT_EQ(run.args.at("ORIGIN_SHARE_PATH"), "-");
        EXPECT_EQ(run.args.at("ORIGIN_SHARE_STATUS"), "-");
        EXPECT_EQ(run.args.at("RESULT"), "0");
    }
    // No ACL editing asked: the tool is not run.
    EXPECT_TRUE(orvatest::FakeProgramCalls(kAclTool).empty());
}

// A share made inside another, which every account writes: a link he puts
// at the new folder's name before its mode is set is not followed.
TEST(ShareSetCreate, LinkPutAtTheNewFolderIsNotFollowed)
{
    LayWorld("");
    MkdirP("/volume1/public", 0777);
    WriteFile("/etc/create-victim", "secret\n", 0600);
    // The link is laid under another name on the same volume and trades places with the new folder
    // just before the chmod. The swap has to be armed before the share set runs.
    const std::string link = orvatest::ReplacementPath("/volume1", "docs");
    ASSERT_EQ(symlink("/etc/create-victim", link.c_str()), 0);
    orvatest::SwapBeforeNextChmod("/volume1/public/docs", link);
    ORVASHARE rec = Record("docs", "/volume1/public/docs");
    // The result is not checked, since the case is about which file the mode lands on. The next
    // check matters for that reason: if the swap never happened, the victim would stay untouched
    // anyway.
    ORVAShareSet(nullptr, &rec, nullptr);
    EXPECT_FALSE(FileExists("/.sandbox/swap_before_chmod"));  // the swap came
    // A chmod by path would go through the link and turn this 0600 into 0777.
    EXPECT_EQ(orvatest::FileMode("/etc/create-victim") & 07777, 0600u);
    EXPECT_EQ(ReadFile("/etc/create-victim"), "secret\n");
    EXPECT_EQ(orvatest::FileMode(link) & 07777, 0777u);  // the folder made
}

// What already stands at the share's path decides: a folder keeps its contents but gets mode 0777,
// while a regular file gives way to a new folder and its text is lost.
TEST(ShareSetCreate, ExistingFolderKeptRegularFileReplaced)
{
    LayWorld("");
    MkdirP("/volume1/kept/sub", 0700);
    WriteFile("/volume1/kept/sub/f", "data", 0644);
    WriteFile("/volume1/file", "not a folder", 0644);

    ORVASHARE kept = Record("kept", "/volume1/kept");
    ASSERT_EQ(ORVAShareSet(nullptr, &kept, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume1/kept/sub/f"), "data");
    EXPECT_EQ(orvatest::FileMode("/volume1/kept") & 07777, 0777u);

    ORVASHARE file = Record("file", "/volume1/file");
    ASSERT_EQ(ORVAShareSet(nullptr, &file, nullptr), 0);
    struct stat st;
    // lstat, because stat would also accept a link that leads to a folder.
    ASSERT_EQ(lstat("/volume1/file", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(Stored("file"), "file /volume1/file \"\" status=0x0 key=32");
}

TEST(ShareSetCreate, AclToolUsbMapAndServiceBits)
{
    LayWorld("", "supportphoto=\"yes\"\n");
    // The tool runs only because of this status bit; the first case creates its share with status
    // 0 and expects no call.
    ORVASHARE acl = Record("acl", "/volume1/acl", ORVA_SHARE_EDIT_ACL);
    ASSERT_EQ(ORVAShareSet(nullptr, &acl, nullptr), 0);
    const auto calls = orvatest::FakeProgramCalls(kAclTool);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kAclTool, "-set-share-default-perm", "/volume1/acl"}));

    // A USB disk's share is kept in the right map.
    ORVASHARE usb = Record("usbshare1", "/volumeUSB1/usbshare");
    ASSERT_EQ(ORVAShareSet(nullptr, &usb, nullptr), 0);
    const std::string map = ReadFile("/usr/orva/etc/share_right.map");
    EXPECT_NE(map.find("[usbshare1]\n"), std::string::npos) << map;
    EXPECT_NE(map.find("\tpath=/volumeUSB1/usbshare\n"), std::string::npos) << map;

    // The photo service's share: service and media-index bits, also in the
    // caller's record.
    ORVASHARE photo = Record("photo", "/volume1/photo");
    ASSERT_EQ(ORVAShareSet(nullptr, &photo, nullptr), 0);
    // The record went in with status 0 and comes back as 0x10 + 0x20 = 0x30. The share set writes
    // to its caller's struct, so a record used again carries these bits along.
    EXPECT_EQ(photo.status, 0x30u);
    EXPECT_EQ(Stored("photo"), "photo /volume1/photo \"\" status=0x30 key=32");
}

// Calls the creating step directly on an open database, without the checks ORVAShareSet makes
// first. "DOCS" clashes with the stored "docs", so names compare without regard to case, and the
// differing path leaves the name as the only conflict.
TEST(ShareSetCreate, StoredNameRefusedByTheWorkItself)
{
    LayWorld(Section("docs", "/volume1/docs"));
    MkdirP("/volume1/docs");
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE rec = Record("DOCS", "/volume1/other");
    // Cleared first, so that an error left by an earlier call cannot pass for this one.
    OLIBCErrSet(0);
    EXPECT_EQ(ShareCreate(pDb, &rec), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1300u);
    ORVAShareDBClose(pDb);
    EXPECT_FALSE(FileExists("/volume1/other"));
    EXPECT_EQ(Stored("docs"), "docs /volume1/docs \"\" status=0x0 key=32");
}

TEST(ShareSetCreate, FileIndexOnMakesTheDatabase)
{
    LayWorld("", indextest::kAllSwitches);
    if (access("/usr/bin/sqlite3", X_OK) != 0) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    MkdirP("/usr/orva/bin");
    ASSERT_EQ(symlink("/usr/bin/sqlite3", "/usr/orva/bin/sqlite3"), 0);
    // The database is built from this schema file, which is why the .schema output below must
    // repeat it word for word.
    WriteFile("/usr/orva/etc.defaults/fileindex.sql", "CREATE TABLE files (id INTEGER PRIMARY KEY);\n", 0644);
    // The daemon has to be listening before the share set runs, because the request is sent during
    // that call.
    indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);
    // "/volume3" has room for an index.
    ORVASHARE rec = Record("docs", "/volume3/docs", ORVA_SHARE_FILEINDEX);
    ASSERT_EQ(ORVAShareSet(nullptr, &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    std::string out;
    ASSERT_EQ(orvatest::RunProgram({"/usr/bin/sqlite3", "/volume3/@eaDir/docs/ORVA@.fileindexdb", ".schema"}, &out), 0);
    EXPECT_EQ(out, "CREATE TABLE files (id INTEGER PRIMARY KEY);\n");
    EXPECT_EQ(ReadFile("/volume3/@eaDir/docs/ORVA@file_index_queue"), "R:\n");
    const std::vector<std::string> requests = daemon.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A request is a 4-byte operation number followed by the share name, so "docs" starts at byte
    // 4. Starting from -1 shows that the 0 came out of the request.
    int32_t op = -1;
    memcpy(&op, requests[0].data(), 4);
    EXPECT_EQ(op, 0);
    EXPECT_STREQ(requests[0].c_str() + 4, "docs");
}
