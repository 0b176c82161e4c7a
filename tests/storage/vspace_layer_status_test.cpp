// The layer status file: writing and removing lines, the archive copy, the
// entry texts and their parse, the layer table.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

namespace {

// The live file, which the calls below change in place.
const char *const kStatus = "/tmp/vspace_layer.status";
// The copy that is meant to match the status file after each archived change.
const char *const kArchive = "/etc/space/vspace_layer.conf";

using Entry = std::tuple<int, std::string, std::string>;

// Copies a list into a vector so that types, names, values and their order are compared at once.
// The list still belongs to the caller.
std::vector<Entry> Entries(const VSPACE_LAYER_ENTRY *p)
{
    std::vector<Entry> v;
    for (; p != nullptr; p = p->pNext) {
        v.emplace_back(p->type, p->szName, p->szValue);
    }
    return v;
}

// Frees a parsed list. Each entry owns its name and value, and the next pointer must be read
// before the entry goes. An empty list is fine.
void FreeEntries(VSPACE_LAYER_ENTRY *p)
{
    while (p != nullptr) {
        VSPACE_LAYER_ENTRY *pNext = p->pNext;
        free(p->szName);
        free(p->szValue);
        free(p);
        p = pNext;
    }
}

}  // namespace

// The line's text follows the layer table and not the order in which the hash was filled: SPACE
// first, then the layers from the bottom up, then REFERENCE.
TEST(VSpaceLayerSet, WritesSpaceLayersAndReferenceInTableOrder)
{
    MkdirP("/etc/space");
    const std::string kLine = "u1=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n";
    // The same pairs in two orders must give the same line. BOGUS is neither a table row nor one
    // of the two fixed names, so it is left out of the text.
    const std::vector<KeyValues> orders = {
        {{"REFERENCE", "/volume1"}, {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}, {"BOGUS", "x"}, {"SPACE", "/dev/md2"}},
        {{"SPACE", "/dev/md2"}, {"BOGUS", "x"}, {"REFERENCE", "/volume1"}, {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"}},
    };
    for (const KeyValues &kv : orders) {
        // Each order starts without a file, so the second one can't pass on the line that the
        // first left.
        unlink(kStatus);
        OLIBSZHASH *pshHash = MakeHash(kv);
        EXPECT_EQ(ORVAVirtualSpaceLayerSet("u1", pshHash), 0);
        OLIBCSzHashFree(pshHash);
        EXPECT_EQ(ReadFile(kStatus), kLine);
        EXPECT_EQ(ReadFile(kArchive), kLine);
    }

    // Every layer, and a second line that replaces the first.
    OLIBSZHASH *pshAll = MakeHash({{"HA", "/dev/drbd0"}, {"REFERENCE", "/volume2"}, {"SNAPSHOT_ORG", "/dev/mapper/vol2-origin"},
                                   {"FCACHE", "/dev/mapper/cachedev_0"}, {"SPACE", "/dev/md3"}});
    EXPECT_EQ(ORVAVirtualSpaceLayerSet("u2", pshAll), 0);
    OLIBCSzHashFree(pshAll);
    OLIBSZHASH *pshNew = MakeHash({{"SPACE", "/dev/md2"}, {"FCACHE", "/dev/mapper/cachedev_1"}, {"REFERENCE", "/volume1"}});
    // The new line takes the place of the old u1 in front of u2. It is a replacement and not a
    // merge: SNAPSHOT_ORG is not in the new hash and so disappears from the line.
    EXPECT_EQ(ORVAVirtualSpaceLayerSet("u1", pshNew), 0);
    OLIBCSzHashFree(pshNew);
    const std::string kBoth =
        "u1=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_1,REFERENCE:/volume1\"\n"
        "u2=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cachedev_0,HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol2-origin,"
        "REFERENCE:/volume2\"\n";
    EXPECT_EQ(ReadFile(kStatus), kBoth);
    EXPECT_EQ(ReadFile(kArchive), kBoth);
}

// A space without layers has no line in the file, so setting only SPACE and REFERENCE works as a
// removal.
TEST(VSpaceLayerSet, OnlySpaceAndReferenceRemovesTheLine)
{
    MkdirP("/etc/space");
    WriteFile(kStatus, "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n"
                       "u2=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n");
    OLIBSZHASH *pshBare = MakeHash({{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}});
    // The line of u2 stays as it was, and the archive follows the removal.
    EXPECT_EQ(ORVAVirtualSpaceLayerSet("u1", pshBare), 0);
    const std::string kLeft = "u2=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n";
    EXPECT_EQ(ReadFile(kStatus), kLeft);
    EXPECT_EQ(ReadFile(kArchive), kLeft);
    // No line: nothing changes, still a success.
    EXPECT_EQ(ORVAVirtualSpaceLayerSet("u1", pshBare), 0);
    EXPECT_EQ(ReadFile(kStatus), kLeft);
    // No status file at all: none is made.
    unlink(kStatus);
    // With nothing to remove, the call must not create an empty file either.
    EXPECT_EQ(ORVAVirtualSpaceLayerSet("u1", pshBare), 0);
    EXPECT_FALSE(FileExists(kStatus));
    OLIBCSzHashFree(pshBare);

    // An empty hash writes nothing; null arguments are refused.
    OLIBSZHASH *pshEmpty = MakeHash({});
    // An empty hash has no entry text at all, and that still counts as success.
    EXPECT_EQ(ORVAVirtualSpaceLayerSet("u1", pshEmpty), 0);
    EXPECT_FALSE(FileExists(kStatus));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVirtualSpaceLayerSet(nullptr, pshEmpty), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzHashFree(pshEmpty);
}

// Every pair except SPACE is written with a comma in front of it. When SPACE is missing, that
// first comma stays.
TEST(VSpaceLayerEntryToStr, TextWithoutSpaceBeginsWithAComma)
{
    OLIBSZHASH *pshHash = MakeHash({{"REFERENCE", "/volume1"}, {"FCACHE", "/dev/mapper/cachedev_0"}});
    char *sz = ORVAVirtualSpaceLayerEntryToStr(pshHash);
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, ",FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1");
    free(sz);
    OLIBCSzHashFree(pshHash);
    OLIBSZHASH *pshEmpty = MakeHash({});
    // No pairs give null and not an empty string, so callers can tell that there is nothing to
    // write.
    EXPECT_EQ(ORVAVirtualSpaceLayerEntryToStr(pshEmpty), nullptr);
    OLIBCSzHashFree(pshEmpty);
    EXPECT_EQ(ORVAVirtualSpaceLayerEntryToStr(nullptr), nullptr);
}

// One text is parsed into two forms at once: the hash keeps one value for each name, the list
// keeps every entry in the order of the text.
TEST(VSpaceLayerEntryParse, Table)
{
    struct Case {
        const char *szText;
        std::map<std::string, std::string> hash;
        bool fList;
        std::vector<Entry> list;
        const char *szLog;  // a log line expected, or null for none
    };
    // Of the two FCACHE entries the hash keeps the last and the list both. Only the first colon
    // splits a pair, so the iqn value keeps its own. Empty pieces between commas are skipped.
    // Names outside the layer table get type -1. A piece without a colon ends the parse: the call
    // still returns 0 and the hash keeps the pairs before it, but the list is given up.
    const std::vector<Case> cases = {
        {"SPACE:/dev/md2,FCACHE:/dev/a,FCACHE:/dev/b",
         {{"SPACE", "/dev/md2"}, {"FCACHE", "/dev/b"}},
         true,
         {{-1, "SPACE", "/dev/md2"}, {1, "FCACHE", "/dev/a"}, {1, "FCACHE", "/dev/b"}},
         nullptr},
        {"SPACE:/dev/md2,REFERENCE:iqn.2000-01.com.example:target-1:lun",
         {{"SPACE", "/dev/md2"}, {"REFERENCE", "iqn.2000-01.com.example:target-1:lun"}},
         true,
         {{-1, "SPACE", "/dev/md2"}, {-1, "REFERENCE", "iqn.2000-01.com.example:target-1:lun"}},
         nullptr},
        {",,SPACE:/dev/md2,,HA:/dev/drbd0,,",
         {{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd0"}},
         true,
         {{-1, "SPACE", "/dev/md2"}, {4, "HA", "/dev/drbd0"}},
         nullptr},
        {"SPACE:/dev/md2,FCACHE:/dev/c,HA:/dev/d,SNAPSHOT_ORG:/dev/e,OTHER:x,REFERENCE:/volume1",
         {{"SPACE", "/dev/md2"}, {"FCACHE", "/dev/c"}, {"HA", "/dev/d"}, {"SNAPSHOT_ORG", "/dev/e"}, {"OTHER", "x"},
          {"REFERENCE", "/volume1"}},
         true,
         {{-1, "SPACE", "/dev/md2"}, {1, "FCACHE", "/dev/c"}, {4, "HA", "/dev/d"}, {2, "SNAPSHOT_ORG", "/dev/e"},
          {-1, "OTHER", "x"}, {-1, "REFERENCE", "/volume1"}},
         nullptr},
        {"SPACE:/dev/md2,BROKEN,REFERENCE:/volume1",
         {{"SPACE", "/dev/md2"}},
         false,
         {},
         "vspace_layer_entry_parse:<digits> bad entry [BROKEN]"},
        {"", {}, true, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szText);
        OLIBSZHASH *pshHash = MakeHash({});
        // Starts as a pointer to something that is no entry. The parse must overwrite it even when
        // it yields no list, otherwise the checks and the free below would walk through foreign
        // memory.
        VSPACE_LAYER_ENTRY *pList = reinterpret_cast<VSPACE_LAYER_ENTRY *>(&pshHash);  // overwritten
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVAVirtualSpaceLayerEntryParse(c.szText, &pshHash, &pList), 0);
        EXPECT_EQ(HashPairs(pshHash), c.hash);
        if (c.fList) {
            EXPECT_EQ(Entries(pList), c.list);
        } else {
            EXPECT_EQ(pList, nullptr);
        }
        std::vector<std::string> logs = SyslogTextsSince(mark);
        if (c.szLog != nullptr) {
            // Exactly one log line: the parse stops at the bad piece and does not go on to
            // REFERENCE.
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_TRUE(TextMatches(c.szLog, logs[0])) << logs[0];
        } else {
            EXPECT_TRUE(logs.empty());
        }
        FreeEntries(pList);
        OLIBCSzHashFree(pshHash);
    }

    // Only a list, only a hash.
    VSPACE_LAYER_ENTRY *pList = nullptr;
    // The hash may be left out, but a hash address that points to null is refused just below.
    EXPECT_EQ(ORVAVirtualSpaceLayerEntryParse("HA:/dev/drbd0", nullptr, &pList), 0);
    EXPECT_EQ(Entries(pList), (std::vector<Entry>{{4, "HA", "/dev/drbd0"}}));
    FreeEntries(pList);

    OLIBSZHASH *pshNull = nullptr;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVirtualSpaceLayerEntryParse("SPACE:/dev/md2", &pshNull, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVirtualSpaceLayerEntryParse(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// Running out of memory must not look like an empty or bad entry, since those return 0. Here the
// call fails with 0x0200 and leaves both outputs empty.
TEST(VSpaceLayerEntryParse, FailedCopyIsAFailureNotAnEmptyEntry)
{
    OLIBSZHASH *pshHash = MakeHash({});
    VSPACE_LAYER_ENTRY *pList = nullptr;
    OLIBCErrSet(0);
    // Set just before the call and cleared right after it, so the failing malloc hits the parse
    // and not the test's own checks.
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    int ret = ORVAVirtualSpaceLayerEntryParse("SPACE:/dev/md2,HA:/dev/drbd0", &pshHash, &pList);
    FaultClearAll();
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    EXPECT_EQ(pList, nullptr);
    // The text is a good one with two pairs, so a partly filled hash would show here.
    EXPECT_TRUE(HashPairs(pshHash).empty());
    OLIBCSzHashFree(pshHash);
}

// Names and types must translate both ways. The type numbers don't give the stacking order: HA has
// the highest number, 4, but stands in the middle of the table.
TEST(VSpaceImpl, NamesAndTypesOfTheTable)
{
    const std::vector<std::pair<int, const char *>> rows = {{1, "FCACHE"}, {2, "SNAPSHOT_ORG"}, {4, "HA"}};
    for (const auto &[type, szName] : rows) {
        EXPECT_STREQ(ORVAVirtualSpaceImplNameGet(type), szName);
        EXPECT_EQ(ORVAVirtualSpaceImplTypeGet(szName), type);
    }
    // 3 is what the types 1 and 2 add up to, but a sum is not a layer and has no name.
    for (int type : {0, 3, 8, -1}) {
        EXPECT_EQ(ORVAVirtualSpaceImplNameGet(type), nullptr) << type;
    }
    // SPACE and REFERENCE appear in the lines but are not layers, and the names are compared with
    // regard to case.
    for (const char *sz : {"SPACE", "REFERENCE", "fcache", ""}) {
        EXPECT_EQ(ORVAVirtualSpaceImplTypeGet(sz), -1) << sz;
    }
    EXPECT_EQ(ORVAVirtualSpaceImplTypeGet(nullptr), -1);
    // Stacking order, bottom first, then the end row.
    EXPECT_STREQ(g_rgVSpaceLayerImpl[0].szName, "FCACHE");
    EXPECT_STREQ(g_rgVSpaceLayerImpl[1].szName, "HA");
    EXPECT_STREQ(g_rgVSpaceLayerImpl[2].szName, "SNAPSHOT_ORG");
    // Type 0 marks the end of the table, so a walk over it needs no count. A new layer has to go
    // before this row.
    EXPECT_EQ(g_rgVSpaceLayerImpl[3].type, 0u);
}

// A uuid removes that line, while a null uuid removes the file. The second argument decides
// whether the archive follows the change.
TEST(VSpaceLayerDelete, RemovesALineOrTheWholeFile)
{
    MkdirP("/etc/space");
    EXPECT_EQ(ORVAVirtualSpaceLayerDelete("u1", 1), 0);  // no file
    WriteFile(kStatus, "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n"
                       "u2=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n");
    EXPECT_EQ(ORVAVirtualSpaceLayerDelete("u1", 1), 0);
    const std::string kLeft = "u2=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n";
    EXPECT_EQ(ReadFile(kStatus), kLeft);
    EXPECT_EQ(ReadFile(kArchive), kLeft);
    // Neither a missing file nor a missing line is an error, so a delete can be repeated.
    EXPECT_EQ(ORVAVirtualSpaceLayerDelete("u9", 0), 0);  // no such line
    EXPECT_EQ(ORVAVirtualSpaceLayerDelete(nullptr, 0), 0);
    EXPECT_FALSE(FileExists(kStatus));
    EXPECT_EQ(ReadFile(kArchive), kLeft);  // not archived without the flag
}

// Opening takes the lock and hands out two streams, one for the status file and one for the lock.
// Both must go to the close call, which archives the file and lets the lock go.
TEST(VSpaceLayerOpen, WritingThroughTheStreamIsArchivedAtClose)
{
    MkdirP("/etc/space");
    FILE *fpLock = nullptr;
    FILE *fp = ORVAVirtualSpaceLayerOpen(&fpLock, "a");
    ASSERT_NE(fp, nullptr);
    EXPECT_NE(fpLock, nullptr);
    // The text may still sit in the stream's buffer. It must be flushed before the archive copy is
    // made, or the archive would lack this line.
    fputs("u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n", fp);
    ORVAVirtualSpaceLayerClose(fp, &fpLock);
    // The close sets the lock stream to null, so the same variable can be used for the next lock.
    EXPECT_EQ(fpLock, nullptr);
    EXPECT_EQ(ReadFile(kArchive), "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n");
    // The lock is free again: taken at the first try.
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVAVirtualSpaceLayerLock(2, &fpLock), 0);
    ORVAVirtualSpaceLayerUnlock(&fpLock);
    EXPECT_EQ(fpLock, nullptr);
    // A failed try would log a line, so an empty log means the first try got the lock.
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
    ORVAVirtualSpaceLayerUnlock(nullptr);

    OLIBCErrSet(0);
    // Without a place to return the lock stream, the caller could not release the lock, so the
    // open is refused.
    EXPECT_EQ(ORVAVirtualSpaceLayerOpen(nullptr, "r"), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The values on either side of the two valid modes, 1 and 2.
    for (int mode : {0, 3}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAVirtualSpaceLayerLock(mode, &fpLock), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
}
