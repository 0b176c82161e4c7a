/*
 * Asks two things that are answered from a share's path: whether a path lies in a recycle bin, and
 * where a share's file index database and queue lie. SetUpShares writes kConf as smb.conf and
 * removes the share database, so each test starts from these two shares. Refusals show in the
 * result and in the code that OLIBCErrGet reads, those for arguments also in syslog.
 */
#include <string.h>

#include <string>

#include "share_test_util.h"

using namespace sharetest;

namespace {

const char kConf[] =
    "[docs]\n\tpath=/volume1/docs\n\tguest ok=yes\n\twriteable=no\n"
    "[homes]\n\tpath=/volume1/homes\n\tguest ok=yes\n\twriteable=no\n";

}  // namespace

TEST(ShareRecycleBin, PathsInAndOutOfBins)
{
    SetUpShares(kConf);
    const struct {
        const char *szPath;
        int expected;
    } rgCases[] = {
        {"/volume1/docs/#recycle", 1},
        {"/volume1/docs/#recycle/a.txt", 1},
        {"/volume1/docs/#recycled/a.txt", 0},
        {"/volume1/docs/x/#recycle", 0},
        {"/volume1/docs/alice/#recycle", 0},  // user bins only in "homes"
        {"/volume1/docs", 0},
        {"/volume1/homes/#recycle", 1},
        {"/volume1/homes/alice/#recycle/f", 1},
        {"/volume1/homes/alice/#recycled", 0},
        {"/volume1/homes/@DH-CORP/1/alice/#recycle", 1},
        {"/volume1/homes/@DH-CORP/1/alice/#recycle/f", 1},
        {"/volume1/homes/@DH-CORP/1/#recycle", 0},
        {"/volume1/homes/@DH-CORP/1/alice/x/#recycle", 0},
    };
    for (const auto &c : rgCases) {
        EXPECT_EQ(ORVAShareIsInRecycleBin(c.szPath), c.expected) << c.szPath;
    }
    for (const char *sz : {"/volume2/other/#recycle", "volume1/docs/#recycle", "/", static_cast<const char *>(nullptr)}) {
        // A path that belongs to no share gives 0, as does a share's path outside its bin; the
        // code tells them apart. It is cleared for each path, or one left by the last call could
        // pass the check.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareIsInRecycleBin(sz), 0) << (sz ? sz : "NULL");
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << (sz ? sz : "NULL");
    }
}

TEST(ShareFIndexPaths, DatabaseAndQueueBesideTheShare)
{
    SetUpShares(kConf);
    const std::string db = "/volume1/@eaDir/docs/ORVA@.fileindexdb";
    const std::string queue = "/volume1/@eaDir/docs/ORVA@file_index_queue";
    char sz[4096];
    EXPECT_EQ(ORVAShareFIndexDBPathGet("docs", sz, sizeof(sz)), static_cast<int>(db.size()));
    EXPECT_EQ(sz, db);
    // The name matches in another case, and the path still has "docs" as smb.conf spells it.
    EXPECT_EQ(ORVAShareFIndexQueuePathGet("DOCS", sz, sizeof(sz)), static_cast<int>(queue.size()));
    EXPECT_EQ(sz, queue);
    // Exactly the path and its NUL fit; one byte less does not, and the
    // buffer keeps what it held.
    EXPECT_EQ(ORVAShareFIndexQueuePathGet("docs", sz, static_cast<int>(queue.size()) + 1),
              static_cast<int>(queue.size()));
    memset(sz, 'x', sizeof(sz));
    // This path has 38 characters and the result leaves out the NUL, so 39 bytes are needed and 38
    // are refused.
    EXPECT_EQ(ORVAShareFIndexDBPathGet("docs", sz, static_cast<int>(db.size())), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xC300u);
    EXPECT_EQ(sz[0], 'x');
    EXPECT_EQ(ORVAShareFIndexQueuePathGet("nope", sz, sizeof(sz)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);
}

TEST(ShareFIndexPaths, Arguments)
{
    SetUpShares(kConf);
    char sz[64];
    const size_t mark = orvatest::SyslogMark();
    EXPECT_EQ(ORVAShareFIndexDBPathGet(nullptr, sz, sizeof(sz)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAShareFIndexDBPathGet("docs", nullptr, 64), -1);
    EXPECT_EQ(ORVAShareFIndexQueuePathGet("docs", nullptr, 64), -1);
    EXPECT_EQ(ORVAShareFIndexQueuePathGet("docs", sz, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The expected text repeats the logged spelling letter for letter, so it has to change
    // together with the messages.
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_findex_db_path_get:<digits> Invaild Argument (((void *)0) != szName)=[0]"));
    EXPECT_TRUE(
        orvatest::SyslogHas(mark, "share_findex_db_path_get:<digits> Invaild Argument (((void *)0) != szOutDBPath)=[0]"));
    EXPECT_TRUE(orvatest::SyslogHas(
        mark, "share_findex_queue_path_get:<digits> Invaild Argument (((void *)0) != szOutQuenePath)=[0]"));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_findex_queue_path_get:<digits> Invaild Argument (cbOutLen > 0)=[0]"));
}
