/*
 * Checks when the live group database is built, kept or replaced, and what callers hold while that
 * happens. ORVAGroupDBOpen hands out a handle and builds the set first if it is missing or stale;
 * ORVAGroupDBCheckAndRebuild takes the address of a held handle and returns 0 for current, 1 for
 * rebuilt and -1 for a failed build. The tests change a source or a live file between such calls
 * and compare inodes and bytes of the three live files. Rules shared with other databases run
 * through helpers that take kGroupDB.
 */
#include <db_185.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "group_test_util.h"
#include "sandbox/after_call_harness.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

namespace {

// Gives the open file for an index in the order GroupDBPath uses: name, gid, description. The
// index must be 0 to 2, as nothing checks it.
OLIBBDB *Slot(ORVAGROUPDB *pDb, int i)
{
    OLIBBDB *rg[3] = {pDb->pGRPName, pDb->pGRPGID, pDb->pGRPDesc};
    return rg[i];
}

// What a build of this database leaves while it runs.
constexpr const char *kBuildDirs = "/tmp/.db.group.tmp*";

// Complements LiveGroupInodes: a changed inode shows a replaced file even if its content is the
// same, changed bytes show a write into the file in place.
std::vector<std::string> LiveBytes()
{
    std::vector<std::string> bytes;
    for (int i = 0; i < 3; i++) {
        bytes.push_back(ReadFile(GroupDBPath(ORVA_GROUPDB_BASE, i)));
    }
    return bytes;
}

// The number of files and the calls that the shared helpers need to drive this database. The last
// entry is true for file 1 alone, the gid file.
const DBCalls<ORVAGROUPDB> kGroupDB = {3,
                                       ORVAGroupDBOpen,
                                       ORVAGroupDBCheckAndRebuild,
                                       ORVAGroupDBClose,
                                       LiveGroupInodes,
                                       [](ORVAGROUPDB *pDb, int i) { return Slot(pDb, i); },
                                       [](int i) { return i == 1; }};

}  // namespace

TEST(GroupDBOpen, FirstOpenBuildsSecondFindsItCurrent)
{
    SetUpGroups();
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_GE(FileSizeOf(GroupDBPath(ORVA_GROUPDB_BASE, i)), 8192) << i;
    }
    EXPECT_EQ(ORVAGroupDBCheckAndRebuild(&pDb), 0);
    ORVAGroupDBClose(pDb);
    // Taken after the first handle is closed, so any difference later comes from the second open
    // or its check.
    const std::vector<ino_t> inodes = LiveGroupInodes();
    const std::vector<std::string> bytes = LiveBytes();
    pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(ORVAGroupDBCheckAndRebuild(&pDb), 0);
    ORVAGroupDBClose(pDb);
    EXPECT_EQ(LiveGroupInodes(), inodes);
    EXPECT_EQ(LiveBytes(), bytes);
    EXPECT_TRUE(BuildDirsLeft(kBuildDirs).empty());
}

TEST(GroupDBOpen, WhatTriggersARebuild)
{
    // The last value is the result expected from the check. The size limit lies between the first
    // two cases: 8191 bytes force a rebuild, 8192 do not. The second case changes nothing and only
    // makes sure that the file really has the limit size.
    const std::vector<RebuildCase> cases = {
        {"a file of 8191 bytes", [] { ASSERT_EQ(truncate(GroupDBPath(ORVA_GROUPDB_BASE, 2).c_str(), 8191), 0); }, 1},
        {"a file of 8192 bytes", [] { ASSERT_EQ(FileSizeOf(GroupDBPath(ORVA_GROUPDB_BASE, 2)), 8192); }, 0},
        {"/etc/group_desc touched", [] { SetMTime("/etc/group_desc", kT0 + 100); }, 1},
        {"/etc/group touched", [] { SetMTime("/etc/group", kT0 + 100); }, 1},
        {"a live file missing", [] { unlink(GroupDBPath(ORVA_GROUPDB_BASE, 1).c_str()); }, 1},
    };
    ExpectRebuilds(
        kGroupDB, [] { SetUpGroups(); }, cases);
}

// A source rewritten after the build read it and before the build stamped
// it (with the time it then had): the cache holds the old text, so the next
// check rebuilds.
TEST(GroupDBOpen, SourceRewrittenWhileTheBuildReadsCountsAsChanged)
{
    const struct {
        const char *szSource;
        std::string text;
    } rgCases[] = {
        {"/etc/group", std::string(kStdGroup) + "office:x:65538:alice\n"},
        {"/etc/group_desc", std::string(kStdDesc) + "http:Web server\n"},
    };
    for (const auto &c : rgCases) {
        SetUpGroups();
        // The first close of the source marks the end of the build's reading, so the new text
        // arrives too late for the records but before the stamp.
        RewriteAfterCall("close", c.szSource, 1, c.szSource, c.text);
        ORVAGROUPDB *pDb = ORVAGroupDBOpen();
        ASSERT_NE(pDb, nullptr);
        // Without this the test could go on although the rewrite never took place.
        ASSERT_TRUE(AfterCallActed()) << c.szSource;
        EXPECT_EQ(ORVAGroupDBCheckAndRebuild(&pDb), 1) << c.szSource;
        ORVAGroupDBClose(pDb);
    }
}

TEST(GroupDBOpen, HolderOfReplacedFilesReopensWithoutRebuilding)
{
    SetUpGroups();
    ExpectHolderOfReplacedFilesReopens(kGroupDB, [] { SetMTime("/etc/group", kT0 + 100); });
}

TEST(GroupDBOpen, FailedBuildKeepsTheLiveSet)
{
    struct Case {
        const char *szName;
        std::function<int()> fail;  // returns a fault id, or -1
    } const cases[] = {
        {"letters in a gid",
         [] {
             WriteGroupFiles("g:x:abc:\n", "", kT0 + 100);
             return -1;
         }},
        {"a write into a build file fails",
         [] {
             // The touch comes first because a current set would not be built again, and the write
             // fault would then never be reached. Error 28 is ENOSPC.
             SetMTime("/etc/group", kT0 + 100);
             return FaultAdd(FK_OP_WRITE, "/tmp/.db.group.tmp*", 1, 28, 0);
         }},
    };
    for (const Case &c : cases) {
        SetUpGroups();
        ORVAGROUPDB *pHeld = ORVAGroupDBOpen();
        ASSERT_NE(pHeld, nullptr);
        ORVAGROUPDB *pKept = pHeld;
        const std::vector<ino_t> inodes = LiveGroupInodes();
        const std::vector<std::string> bytes = LiveBytes();
        const int fault = c.fail();
        EXPECT_EQ(ORVAGroupDBCheckAndRebuild(&pHeld), -1) << c.szName;
        EXPECT_EQ(pHeld, pKept) << c.szName;
        // The fault is still set, so this open also meets a failing build and has to fall back on
        // the old set. Clearing it earlier would let the open rebuild.
        ORVAGROUPDB *pOpened = ORVAGroupDBOpen();
        if (fault >= 0) {
            EXPECT_GE(FaultHits(fault), 1u) << c.szName;
        }
        FaultClearAll();
        EXPECT_NE(pOpened, nullptr) << c.szName;  // the old set is handed out
        ORVAGroupDBClose(pOpened);
        EXPECT_EQ(LiveGroupInodes(), inodes) << c.szName;
        EXPECT_EQ(LiveBytes(), bytes) << c.szName;
        EXPECT_TRUE(BuildDirsLeft(kBuildDirs).empty()) << c.szName;
        ORVAGroupDBClose(pHeld);
    }
    // The live base is never built in place, and a partial set is no handle.
    SetUpGroups();
    ORVAGroupDBClose(ORVAGroupDBOpen());
    // With one of three files gone, opening the live base by name must fail and must not create
    // the missing file.
    unlink(GroupDBPath(ORVA_GROUPDB_BASE, 2).c_str());
    ORVAGROUPDB *pDb = nullptr;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupDBOpenFile(&pDb, ORVA_GROUPDB_BASE), -1);
    EXPECT_EQ(pDb, nullptr);
    EXPECT_FALSE(FileExists(GroupDBPath(ORVA_GROUPDB_BASE, 2)));
    // A leftover build file of an older process never goes live.
    WriteFile("/tmp/.db.group.tmp." + std::to_string(getpid()) + ".name.2661", "junk", 0644);
    pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    char szName[16];
    // The missing description file made this open build a new set. Finding staff shows that the
    // name file holds real records and not the junk.
    EXPECT_EQ(ORVAGroupDBCheckExists(pDb, "STAFF", 5, szName, sizeof(szName)), 1);
    ORVAGroupDBClose(pDb);
}

TEST(GroupDBOpen, FailedOpenFileKeepsTheCallersHandle)
{
    SetUpGroups();
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAGROUPDB *pKept = pDb;
    // The bad gid makes a build fail, and the new directory has no files to open, so the call
    // below has to build.
    WriteGroupFiles("g:x:abc:\n", "", kT0);
    MkdirP("/tmp/b", 0700);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupDBOpenFile(&pDb, "/tmp/b/.db.group"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x4000u);
    EXPECT_EQ(pDb, pKept);
    char szName[16];
    // The kept handle still answers from the old set, although /etc/group no longer names staff.
    EXPECT_EQ(ORVAGroupDBCheckExists(pDb, "STAFF", 5, szName, sizeof(szName)), 1);
    ORVAGroupDBClose(pDb);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupDBOpenFile(nullptr, "/tmp/b/.db.group"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
