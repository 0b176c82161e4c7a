// The file index around a share change: let go before it, set up or told
// after it, and taken back when the change fails.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "share/index_test_util.h"
#include "orva/error.h"
#include "orva/share_set.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::FileExists;
using orvatest::MkdirP;
using orvatest::ReadFile;

namespace {

constexpr char kDocsDb[] = "/volume3/@eaDir/docs/ORVA@.fileindexdb";
constexpr char kDocsQueue[] = "/volume3/@eaDir/docs/ORVA@file_index_queue";

// "docs" indexes files, "plain" does not; both on "/volume3", which has
// room for an index. False when sqlite3 is missing.
bool LayIndexWorld()
{
    LayWorld(Section("docs", "/volume3/docs", "\tfileindex=yes\n") + Section("plain", "/volume3/plain"),
             indextest::kAllSwitches);
    for (const char *sz : {"/volume3/docs", "/volume3/plain", "/volume3/@eaDir/docs"}) {
        MkdirP(sz, 0777);
    }
    orvatest::WriteFile(kDocsDb, "old index", 0644);
    orvatest::WriteFile(kDocsQueue, "a:/volume3/docs/x\n", 0644);
    if (access("/usr/bin/sqlite3", X_OK) != 0) {
        return false;
    }
    MkdirP("/usr/orva/bin");
    EXPECT_EQ(symlink("/usr/bin/sqlite3", "/usr/orva/bin/sqlite3"), 0);
    orvatest::WriteFile("/usr/orva/etc.defaults/fileindex.sql", "CREATE TABLE files (id INTEGER PRIMARY KEY);\n", 0644);
    return true;
}

// Each daemon request as "<op> <name>".
std::vector<std::string> Requests(indextest::IndexDaemon &daemon)
{
    std::vector<std::string> out;
    for (const std::string &bytes : daemon.Requests()) {
        int32_t op = -1;
        memcpy(&op, bytes.data(), 4);
        out.push_back(std::to_string(op) + " " + std::string(bytes.c_str() + 4));
    }
    return out;
}

}  // namespace

TEST(ShareSetIndex, SwitchedOffBeforeTheChange)
{
    if (!LayIndexWorld()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);
    ORVASHARE rec = Record("docs", "/volume3/docs");
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Requests(daemon), (std::vector<std::string>{"1 docs"}));
    EXPECT_FALSE(FileExists(kDocsDb));
    EXPECT_FALSE(FileExists(kDocsQueue));
    EXPECT_EQ(Stored("docs"), "docs /volume3/docs \"\" status=0x0 key=32");
}

TEST(ShareSetIndex, SwitchedOnAfterTheChange)
{
    if (!LayIndexWorld()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);
    ORVASHARE rec = Record("plain", "/volume3/plain", ORVA_SHARE_FILEINDEX);
    ASSERT_EQ(ORVAShareSet("plain", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Requests(daemon), (std::vector<std::string>{"0 plain"}));
    EXPECT_EQ(ReadFile("/volume3/@eaDir/plain/ORVA@file_index_queue"), "R:\n");
    EXPECT_TRUE(FileExists("/volume3/@eaDir/plain/ORVA@.fileindexdb"));
}

TEST(ShareSetIndex, StaysOnAcrossARename)
{
    if (!LayIndexWorld()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);
    ORVASHARE rec = Record("docs2", "/volume3/docs", ORVA_SHARE_FILEINDEX);
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Requests(daemon), (std::vector<std::string>{"1 docs", "0 docs2"}));
    // Nothing rebuilt.
    EXPECT_EQ(ReadFile(kDocsDb), "old index");
}

TEST(ShareSetIndex, FailedChangeTakesTheIndexBack)
{
    if (!LayIndexWorld()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    {
        // On to on, failing on a taken name: told again for the old name.
        indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);
        ORVASHARE rec = Record("plain", "/volume3/docs", ORVA_SHARE_FILEINDEX);
        EXPECT_EQ(ORVAShareSet("docs", &rec, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x1300u);
        EXPECT_EQ(Requests(daemon), (std::vector<std::string>{"1 docs", "0 docs"}));
        EXPECT_EQ(ReadFile(kDocsDb), "old index");
    }
    {
        // On to off, failing: the index is set up again.
        indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);
        ORVASHARE rec = Record("plain", "/volume3/docs");
        EXPECT_EQ(ORVAShareSet("docs", &rec, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x1300u);
        EXPECT_EQ(Requests(daemon), (std::vector<std::string>{"1 docs", "0 docs"}));
        EXPECT_TRUE(FileExists(kDocsDb));
        EXPECT_EQ(ReadFile(kDocsQueue), "R:\n");
    }
    EXPECT_EQ(Stored("docs"), "docs /volume3/docs \"\" status=0x40 key=32");
}

// Another user's listener at the daemon's name that never takes the
// connection: the change is made and returns once the notice's 10 s are up.
TEST(ShareSetIndex, UsersListenerDoesNotHoldTheChange)
{
    if (!LayIndexWorld()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    indextest::UserListener listener(indextest::UserListener::kNeverAccepts);
    orvatest::SleepSwitch(true, true, true);
    int result = -1;
    ASSERT_TRUE(orvatest::ReturnsWithin(
        60,
        [] {
            ORVASHARE rec = Record("plain", "/volume3/plain", ORVA_SHARE_FILEINDEX);
            return ORVAShareSet("plain", &rec, nullptr);
        },
        &result));
    EXPECT_EQ(result, 0);
    // Another user's socket is refused before any connect: the notice never
    // waits out its limit (9 s and more) on it.
    EXPECT_LT(orvatest::SkippedMs(), 9000u);
    EXPECT_EQ(ReadFile("/volume3/@eaDir/plain/ORVA@file_index_queue"), "R:\n");
    EXPECT_TRUE(FileExists("/volume3/@eaDir/plain/ORVA@.fileindexdb"));
    EXPECT_EQ(Stored("plain"), "plain /volume3/plain \"\" status=0x40 key=32");
}
