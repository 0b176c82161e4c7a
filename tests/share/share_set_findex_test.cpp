// A share's file index switched on and off: the database made from the
// schema by the real sqlite3, the full indexing queued, the daemon told.
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "index_test_util.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace indextest;
using orvatest::FileExists;

namespace {

constexpr char kDb[] = "/volume1/@eaDir/docs/ORVA@.fileindexdb";
constexpr char kSchema[] = "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT NOT NULL);\n";

std::string Request(int32_t op, const std::string &name)
{
    std::string bytes(500, '\0');
    memcpy(&bytes[0], &op, 4);
    memcpy(&bytes[4], name.data(), name.size());
    return bytes;
}

// Debian's sqlite3 in the appliance's place, and the schema fixture.
bool LaySqlite()
{
    if (access("/usr/bin/sqlite3", X_OK) != 0) {
        return false;
    }
    orvatest::MkdirP("/usr/orva/bin");
    unlink("/usr/orva/bin/sqlite3");
    EXPECT_EQ(symlink("/usr/bin/sqlite3", "/usr/orva/bin/sqlite3"), 0);
    orvatest::WriteFile("/usr/orva/etc.defaults/fileindex.sql", kSchema, 0644);
    return true;
}

std::string SchemaOf(const char *szDb)
{
    std::string out;
    EXPECT_EQ(orvatest::RunProgram({"/usr/bin/sqlite3", szDb, ".schema"}, &out), 0);
    return out;
}

}  // namespace

TEST(ShareFIndexSet, OnMakesAFreshDatabaseAndQueuesAFullRun)
{
    SetUpIndex();
    if (!LaySqlite()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    rmdir("/volume1/@eaDir/docs");
    IndexDaemon daemon(IndexDaemon::kAnswer, 0);
    ASSERT_EQ(ORVAShareFIndexSet(1, "docs"), 0);
    EXPECT_EQ(SchemaOf(kDb), "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT NOT NULL);\n");
    struct stat st;
    ASSERT_EQ(stat(kDb, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(QueueOf(kDocsQueue), "R:\n");

    // On again: an empty database in place of the filled one.
    ASSERT_EQ(orvatest::RunProgram({"/usr/bin/sqlite3", kDb, "INSERT INTO files(path) VALUES('x');"}, nullptr), 0);
    ASSERT_EQ(ORVAShareFIndexSet(1, "docs"), 0);
    std::string out;
    ASSERT_EQ(orvatest::RunProgram({"/usr/bin/sqlite3", kDb, "SELECT count(*) FROM files;"}, &out), 0);
    EXPECT_EQ(out, "0\n");
    const std::vector<std::string> requests = daemon.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], Request(0, "docs"));
}

// "@eaDir" is open to every account: one may make the share's folder there
// his own beforehand and plant links in it (the program's journal names a
// root file), or swap a link in for the database once it is made.
TEST(ShareFIndexSet, OnTakesNothingAnotherAccountPlanted)
{
    SetUpIndex();
    if (!LaySqlite()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    const std::string victim = "/etc/findex-victim";
    orvatest::WriteFile(victim, "secret\n", 0600);
    const std::string dir = "/volume1/@eaDir/docs";
    ASSERT_EQ(chown(dir.c_str(), 1000, 1000), 0);
    orvatest::WriteFile(dir + "/mine", "mine\n", 0644, 1000, 1000);
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/ORVA@.fileindexdb-journal").c_str()), 0);
    IndexDaemon daemon(IndexDaemon::kAnswer, 0);
    ASSERT_EQ(ORVAShareFIndexSet(1, "docs"), 0);
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_FALSE(FileExists(dir + "/mine"));
    ASSERT_EQ(lstat(kDb, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(SchemaOf(kDb), kSchema);

    // A link to the root file put at the database's name right before its
    // mode is set: the file stays as it was, and the daemon is not sent to
    // his link.
    const std::string link = orvatest::ReplacementPath("/volume1", "db");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    orvatest::SwapBeforeNextChmod(kDb, link);
    const size_t mark = orvatest::SyslogMark();
    EXPECT_EQ(ORVAShareFIndexSet(1, "docs"), -1);
    EXPECT_FALSE(FileExists("/.sandbox/swap_before_chmod"));  // the swap came
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(orvatest::ReadFile(victim), "secret\n");
    EXPECT_TRUE(orvatest::SyslogHas(mark, "<any>ORVA@.fileindexdb was replaced while it was made"));
    EXPECT_EQ(daemon.Requests().size(), 1u);
}

TEST(ShareFIndexSet, OffRemovesDatabaseAndQueue)
{
    SetUpIndex();
    const std::string strDir = "/volume1/@eaDir/docs/";
    for (const char *szFile : {"ORVA@.fileindexdb", "ORVA@.fileindexdb-journal", "ORVA@file_index_queue",
                               "ORVA@file_index_queue.tmp"}) {
        orvatest::WriteFile(strDir + szFile, "x", 0644);
    }
    orvatest::WriteFile(strDir + "other", "kept", 0644);
    IndexDaemon daemon(IndexDaemon::kAnswer, 0);
    ASSERT_EQ(ORVAShareFIndexSet(0, "docs"), 0);
    for (const char *szFile : {"ORVA@.fileindexdb", "ORVA@.fileindexdb-journal", "ORVA@file_index_queue",
                               "ORVA@file_index_queue.tmp"}) {
        EXPECT_FALSE(FileExists(strDir + szFile)) << szFile;
    }
    EXPECT_TRUE(FileExists(strDir + "other"));
    const std::vector<std::string> requests = daemon.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], Request(1, "docs"));
}

TEST(ShareFIndexSet, Refusals)
{
    SetUpIndex();
    EXPECT_EQ(ORVAShareFIndexSet(1, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAShareFIndexSet(1, "missing"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);

}

TEST(ShareFIndexSet, UsbShareIsNeverIndexed)
{
    SetUpIndex();
    sharetest::WriteSmbConf(std::string(kConf) +
                            "[usbshare]\n\tpath=/volumeUSB1/usbshare\n\tguest ok=yes\n\twriteable=yes\n");
    orvatest::MkdirP("/volumeUSB1/usbshare");
    ORVASHARE *pShare = nullptr;
    ASSERT_EQ(ORVAShareGet("usbshare", &pShare), 0);  // found: the refusal is the switch's own
    ORVAShareFree(pShare);
    IndexDaemon daemon(IndexDaemon::kAnswer, 0);
    EXPECT_EQ(ORVAShareFIndexSet(1, "usbshare"), -1);
    EXPECT_EQ(ORVAShareFIndexSet(0, "usbshare"), -1);
    EXPECT_FALSE(FileExists("/volumeUSB1/@eaDir"));
    EXPECT_TRUE(daemon.Requests().empty());
}

TEST(ShareFIndexSet, SwitchOffFailsBothWays)
{
    SetUpIndex("supportfileindex=\"no\"\n");
    EXPECT_EQ(ORVAShareFIndexSet(1, "docs"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xD100u);
    EXPECT_EQ(ORVAShareFIndexSet(0, "docs"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xD100u);
}

// A hard link to a root file put at the database's name right after root
// removed the old database, before root makes the new one there: root
// makes its own file, and writes nothing into the one planted. (A link
// planted there is refused by the same exclusive creation, which never
// follows one.)
TEST(ShareFIndexSet, OnWritesNothingIntoAFilePlantedAtTheDatabasesName)
{
    SetUpIndex();
    if (!LaySqlite()) {
        GTEST_SKIP() << "sqlite3 (Debian package sqlite3) is missing";
    }
    const std::string victim = "/etc/findex-victim";
    orvatest::WriteFile(victim, "secret\n", 0600);
    IndexDaemon daemon(IndexDaemon::kAnswer, 0);
    ASSERT_EQ(ORVAShareFIndexSet(1, "docs"), 0);
    const std::string plant = "/volume1/@eaDir/docs/plant";
    ASSERT_EQ(link(victim.c_str(), plant.c_str()), 0);
    orvatest::RenameAfterCall("unlink", kDb, 1, plant, kDb);
    EXPECT_EQ(ORVAShareFIndexSet(1, "docs"), 0);
    EXPECT_TRUE(orvatest::AfterCallActed());
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(orvatest::ReadFile(victim), "secret\n");
    ASSERT_EQ(lstat(kDb, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(SchemaOf(kDb), kSchema);
}
