// Extended-attribute data after a copy or move: the notices that follow,
// moves that end early or leave the source's "@eaDir", listings without
// entry types, and sources that survive a failed copy.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "index_test_util.h"
#include "ea_test_util.h"
#include "orva/ea.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;
using namespace eatest;

namespace {

const char kTool[] = "/usr/orva/bin/orvaacltool";
const char kIndexer[] = "/usr/orva/bin/orvaindex";
const int kNative = 2;
const int kFat = 1;

}  // namespace

TEST(EACopyNotices, ByKindAndFlags)
{
    indextest::SetUpIndex();
    InstallFakeProgram(kTool);
    InstallFakeProgram(kIndexer);
    SmbKernelOn();
    const std::string d = "/volume1/docs";
    MkdirP(d + "/dir");
    MkdirP(d + "/dir2");
    for (const char *szName : {"/a", "/b", "/e", "/g", "/h", "/i"}) {
        WriteFile(d + szName, "", 0644);
    }
    struct Row {
        const char *szSrc;
        const char *szDst;
        int fMove, fFileIndex, fMediaIndex;
        std::vector<std::string> indexer;  // arguments; empty: never started
        const char *szQueued;              // lines added to the share's queue
    };
    const Row rows[] = {
        {"a", "b", 0, 1, 1, {"-a", d + "/b"}, "a:b\n"},
        {"dir", "dir2", 0, 1, 1, {"-A", d + "/dir2"}, "a:dir2\n"},
        {"c", "e", 1, 1, 1, {"-N", d + "/e", d + "/c"}, "D:c\na:e\n"},
        {"f", "g", 1, 1, 0, {}, "D:f\na:g\n"},
        {"a", "h", 0, 0, 1, {"-a", d + "/h"}, ""},
        {"a", "i", 0, 0, 0, {}, ""},
        {"x", "i", 1, 0, 0, {}, ""},
    };
    std::string queue;
    size_t cCalls = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.szSrc) + " -> " + row.szDst);
        const std::string src = d + "/" + row.szSrc, dst = d + "/" + row.szDst;
        // Without an indexer notice no process at all may start.
        const int fault = row.indexer.empty() ? FaultAdd(FK_OP_FORK, "", 1, EAGAIN, 0) : -1;
        EXPECT_EQ(ORVAEACopy(src.c_str(), dst.c_str(), row.fMove, 0, kNative, kNative, row.fFileIndex,
                             row.fMediaIndex),
                  0);
        if (fault >= 0) {
            EXPECT_EQ(FaultHits(fault), 0u);
            FaultClearAll();
        } else {
            std::vector<FakeCall> calls = WaitForCalls(kIndexer, ++cCalls);
            ASSERT_EQ(calls.size(), cCalls);
            std::vector<std::string> want = {kIndexer};
            want.insert(want.end(), row.indexer.begin(), row.indexer.end());
            EXPECT_EQ(calls.back().argv, want);
        }
        queue += row.szQueued;
        EXPECT_EQ(indextest::QueueOf(indextest::kDocsQueue), queue.empty() ? "<none>" : queue);
    }
    // The archive bit: one request per call, on the destination.
    std::vector<FkSmbCall> calls = SmbCalls();
    ASSERT_EQ(calls.size(), std::size(rows));
    for (size_t i = 0; i < calls.size(); i++) {
        // The stand-in names a folder's descriptor with a trailing "/".
        const std::string want = d + "/" + rows[i].szDst + (i == 1 ? "/" : "");
        EXPECT_EQ(calls[i].szPath, want);
    }
}

// "No resource stream to FAT": the call ends before any notice.
TEST(EACopyNotices, NoneWithoutResourceStreamToFat)
{
    indextest::SetUpIndex();
    InstallFakeProgram(kTool);
    InstallFakeProgram(kIndexer);
    SmbKernelOn();
    MkdirP("/fat");
    WriteFile("/volume1/docs/a", "", 0644);
    const int fault = FaultAdd(FK_OP_FORK, "", 1, EAGAIN, 0);
    EXPECT_EQ(ORVAEACopy("/volume1/docs/a", "/fat/a", 1, 0, kNative, kFat, 1, 1), 0);
    EXPECT_EQ(FaultHits(fault), 0u);
    EXPECT_EQ(indextest::QueueOf(indextest::kDocsQueue), "<none>");
    EXPECT_TRUE(SmbCalls().empty());
}

TEST(EACopyMove, SourceEaDirGoesWhenOnlyCoverIsLeft)
{
    InstallFakeProgram(kTool);
    struct Row {
        const char *szLeft;  // also in the source's "@eaDir"
        bool fStays;
    };
    for (const Row &row : {Row{nullptr, false}, Row{".cover", false}, Row{"b@OrvaEAStream", true}}) {
        SCOPED_TRACE(row.szLeft != nullptr ? row.szLeft : "nothing");
        MkdirP("/vol/s/@eaDir/a");
        MkdirP("/vol/t");
        WriteFile("/vol/s/@eaDir/a@OrvaEAStream", "attrs");
        WriteFile("/vol/s/@eaDir/a/ORVA@x", "x");
        if (row.szLeft != nullptr) {
            WriteFile(std::string("/vol/s/@eaDir/") + row.szLeft, "left");
        }
        EXPECT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", 1, 0, kNative, kNative, 0, 0), 0);
        EXPECT_EQ(ReadFile("/vol/t/@eaDir/a/ORVA@x"), "x");
        EXPECT_EQ(FileExists("/vol/s/@eaDir"), row.fStays);
        if (row.fStays) {
            EXPECT_EQ(ReadFile(std::string("/vol/s/@eaDir/") + row.szLeft), "left");
        }
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/vol"}), 0);
    }
}

// The destination's "@eaDir" is a file: its per-file folder cannot be made.
// The source's folder stays, a copy or a move; the move says it is not
// whole.
TEST(EACopyMove, DestinationFolderThatCannotBeMade)
{
    indextest::SetUpIndex();
    InstallFakeProgram(kTool);
    InstallFakeProgram(kIndexer);
    SmbKernelOn();
    const std::string d = "/volume1/docs";
    for (int fMove : {0, 1}) {
        SCOPED_TRACE(fMove);
        MkdirP(d + "/@eaDir/a");
        MkdirP(d + "/t");
        WriteFile(d + "/@eaDir/a/ORVA@x", "x");
        WriteFile(d + "/t/@eaDir", "in the way");
        WriteFile(d + "/t/a", "");
        const size_t cCallsBefore = FakeProgramCalls(kIndexer).size();
        // No attribute stream: the result is its conversion's "nothing to
        // convert".
        EXPECT_EQ(ORVAEACopy((d + "/a").c_str(), (d + "/t/a").c_str(), fMove, 0, kNative, kNative, 1, 1),
                  fMove ? -1 : 2);
        EXPECT_EQ(ReadFile(d + "/t/@eaDir"), "in the way");
        EXPECT_TRUE(SmbCalls().empty()) << "no final phase";
        EXPECT_EQ(ReadFile(d + "/@eaDir/a/ORVA@x"), "x");
        if (fMove) {
            std::vector<FakeCall> calls = WaitForCalls(kIndexer, cCallsBefore + 1);
            ASSERT_EQ(calls.size(), cCallsBefore + 1);
            EXPECT_EQ(calls.back().argv, (std::vector<std::string>{kIndexer, "-d", d + "/t/a"}));
            EXPECT_EQ(indextest::QueueOf(indextest::kDocsQueue), "d:a\n");
        } else {
            EXPECT_EQ(indextest::QueueOf(indextest::kDocsQueue), "<none>");
        }
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", d + "/@eaDir", d + "/t", "/volume1/@eaDir/docs/ORVA@file_index_queue"}),
                  0);
    }
}

// The appliance's own file system lists no entry types: its per-file
// folders are walked with stat, regular files carried, a subfolder not (and
// removed in a move).
TEST(EACopy, TypelessListingStillCarriesRegularFiles)
{
    InstallFakeProgram(kTool);
    MkdirP("/vol");
    MountTmpfs("/vol");
    FsTypeMagic("/vol", 0x25521814);
    for (int fMove : {0, 1}) {
        SCOPED_TRACE(fMove);
        MkdirP("/vol/s/@eaDir/a/sub");
        MkdirP("/vol/t");
        WriteFile("/vol/s/@eaDir/a/ORVA@x", "x", 0600);
        WriteFile("/vol/s/@eaDir/a/ORVA@y", "y", 0600);
        WriteFile("/vol/s/@eaDir/a/sub/z", "z");
        WriteFile("/vol/s/a", "file");  // the types are looked up
        WriteFile("/vol/t/a", "file");
        // The stand-in lists this volume without types.
        DIR *pDir = opendir("/vol/s/@eaDir/a");
        ASSERT_NE(pDir, nullptr);
        int cEntries = 0;
        while (struct dirent *pEnt = readdir(pDir)) {
            EXPECT_EQ(pEnt->d_type, DT_UNKNOWN) << pEnt->d_name;
            cEntries++;
        }
        closedir(pDir);
        EXPECT_EQ(cEntries, 5);
        EXPECT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", fMove, 0, -1, -1, 0, 0), 0);
        EXPECT_EQ(ReadFile("/vol/t/@eaDir/a/ORVA@x"), "x");
        EXPECT_EQ(ReadFile("/vol/t/@eaDir/a/ORVA@y"), "y");
        EXPECT_EQ(FileMode("/vol/t/@eaDir/a/ORVA@x"), 0777u);
        EXPECT_FALSE(FileExists("/vol/t/@eaDir/a/sub"));
        EXPECT_EQ(FileExists("/vol/s/@eaDir/a/sub/z"), !fMove);
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/vol/s", "/vol/t"}), 0);
    }
}

// A move deletes the source's stream or side file only once its copy is
// safe: a failing write at the destination leaves the source as it was.
TEST(EACopyMove, SourceKeptWhenItsCopyFails)
{
    InstallFakeProgram(kTool);
    struct Row {
        int srcType, dstType;
        const char *szSrcData;
        const char *szDstData;
    };
    const Row rows[] = {
        {kNative, kNative, "/vol/s/@eaDir/a@OrvaResource", "/vol/t/@eaDir/a@OrvaResource"},
        {kNative, kNative, "/vol/s/@eaDir/a@OrvaEAStream", "/vol/t/@eaDir/a@OrvaEAStream"},
        {kNative, kFat, "/vol/s/@eaDir/a@OrvaResource", "/vol/t/._a"},
        {kFat, kNative, "/vol/s/._a", "/vol/t/@eaDir/a@OrvaResource"},
        {kFat, kFat, "/vol/s/._a", "/vol/t/._a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szDstData);
        MkdirP("/vol/s/@eaDir");
        MkdirP("/vol/t");
        WriteFile("/vol/s/a", "file");
        WriteFile("/vol/t/a", "file");
        WriteFile(row.szSrcData, AdoubleStream("fork"));
        FaultAdd(FK_OP_WRITE, row.szDstData, 1, EIO, 0);
        ORVAEACopy("/vol/s/a", "/vol/t/a", 1, 0, row.srcType, row.dstType, 0, 0);
        FaultClearAll();
        EXPECT_EQ(ReadFile(row.szSrcData), AdoubleStream("fork"));
        EXPECT_FALSE(FileExists(row.szDstData));
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/vol"}), 0);
    }
}

// A path whose flat resource stream would not fit: nothing converted, the
// side file kept, and the move says it is not whole.
TEST(EACopy, FlatStreamPathTooLongKeepsTheSideFile)
{
    InstallFakeProgram(kTool);
    std::string dir = "/vol/t";
    for (int i = 0; i < 16; i++) {
        dir += "/" + std::string(250, 'd');
    }
    MkdirP(dir);
    const std::string name(60, 'n');  // the stream's path: 4103 bytes
    MkdirP("/fat");
    WriteFile("/fat/._" + name, AdoubleStream("fork"));
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAEACopy(("/fat/" + name).c_str(), (dir + "/" + name).c_str(), 1, 0, kFat, kNative, 0, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "ea_copy_at:<digits> filename too long: [<any>/" + name + "]."));
    EXPECT_EQ(ReadFile("/fat/._" + name), AdoubleStream("fork"));
    std::string out;
    RunProgram({"/usr/bin/find", "/vol", "-type", "f"}, &out);
    EXPECT_EQ(out, "");
}
