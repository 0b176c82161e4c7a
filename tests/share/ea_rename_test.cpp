// A file's extended-attribute data renamed and removed with it, and the
// notices that go with it.
#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "index_test_util.h"
#include "orva/ea.h"
#include "orva/error.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

namespace {

const char kIndexer[] = "/usr/orva/bin/orvaindex";
// Both notices off. A null pointer in its place means both on, which is why the tests that expect
// queue lines and an indexer call pass nullptr.
const ORVAEANOTICE kNone = {0, 0};

void SetUpNative()
{
    InstallFakeProgram("/usr/orva/bin/orvaacltool");
    SmbKernelOn();
    // The check looks at the test folder, not the mount. IntoAnotherFolder deletes that folder
    // after each row, so its next row mounts a fresh tmpfs over the last one.
    if (!FileExists("/volume1/d")) {
        MkdirP("/volume1");
        MountTmpfs("/volume1");  // a type ORVAGetFSType knows (the overlay is none)
    }
    MkdirP("/volume1/d/@eaDir", 0777);
    MkdirP("/volume1/e", 0777);
}

// A FAT volume (a tmpfs answering the FAT magic).
void SetUpFat()
{
    InstallFakeProgram("/usr/orva/bin/orvaacltool");
    MkdirP("/volumeUSB1/usbshare");
    // Beneath the FAT answer this is still a tmpfs: it takes hard links and tells "c" from "C",
    // and the letter-case test needs both.
    MountTmpfs("/volumeUSB1/usbshare");
    FsTypeMagic("/volumeUSB1/usbshare", 0x4D44);
}

// The data of file N in folder D, as laid by the tests.
void LayData(const std::string &d, const std::string &n, const std::string &tag)
{
    // Two flat streams beside the per-file folder and one file within it, the three places a
    // rename or removal must reach. The tag in each value shows whose data ended up under a name.
    WriteFile(d + "/@eaDir/" + n + "@OrvaEAStream", tag + "-stream", 0644);
    WriteFile(d + "/@eaDir/" + n + "@OrvaResource", tag + "-resource", 0644);
    WriteFile(d + "/@eaDir/" + n + "/ORVA@x", tag + "-x", 0644);
}

// Polls up to 100 times, 50 ms apart, so about five seconds. On timeout it returns what has come
// so far, and the caller's count check then fails with the real number.
std::vector<FakeCall> WaitForCalls(const char *szProgram, size_t n)
{
    for (int i = 0; i < 100; i++) {
        std::vector<FakeCall> calls = FakeProgramCalls(szProgram);
        // At least n, not exactly n: a surplus call is returned too, so callers still compare the
        // size. With n already reached it returns without sleeping.
        if (calls.size() >= n) {
            return calls;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return FakeProgramCalls(szProgram);
}

// Every file below a folder with its bytes, for before-and-after checks.
std::string Tree(const std::string &dir)
{
    std::string out;
    // The -printf stands before "-type f", so folders and links are listed with type and mode as
    // well, while cat reads regular files only. find does not follow links here, so a link shows
    // up as a link.
    RunProgram({"/usr/bin/find", dir, "-printf", "%p %y %m\n", "-type", "f", "-exec", "/bin/cat", "{}", ";"}, &out);
    return out;
}

}  // namespace

// A rename replaces what the new name had and does not merge with it: the stale file in b's folder
// must be gone, and nothing may remain under a.
TEST(EARename, NativeRenameMovesStreamsAndFolder)
{
    SetUpNative();
    WriteFile("/volume1/d/b", "", 0644);
    LayData("/volume1/d", "a", "a");
    WriteFile("/volume1/d/@eaDir/b/ORVA@stale", "other file's", 0644);
    // The -1 leaves the file-system type for the call to find out; other tests pass 2 for a native
    // volume and skip that.
    EXPECT_EQ(ORVAEARename("/volume1/d/a", "/volume1/d/b", -1, &kNone), 0);
    EXPECT_EQ(ReadFile("/volume1/d/@eaDir/b@OrvaEAStream"), "a-stream");
    EXPECT_EQ(ReadFile("/volume1/d/@eaDir/b@OrvaResource"), "a-resource");
    EXPECT_EQ(ReadFile("/volume1/d/@eaDir/b/ORVA@x"), "a-x");
    EXPECT_FALSE(FileExists("/volume1/d/@eaDir/b/ORVA@stale"));
    EXPECT_FALSE(FileExists("/volume1/d/@eaDir/a"));
    EXPECT_FALSE(FileExists("/volume1/d/@eaDir/a@OrvaEAStream"));
    std::vector<FkSmbCall> calls = SmbCalls();
    // One kernel call, on the new name: the native rename also sets the archive bit of the file
    // where it now lies.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(calls[0].szPath, "/volume1/d/b");
}

// The source "@eaDir" goes once no other file's data is in it. A leftover ".cover" does not keep
// it, but the stream of another file, c, does.
TEST(EARename, IntoAnotherFolder)
{
    struct Row {
        const char *szLeft;  // also in the source "@eaDir"
        bool fSourceEaDirStays;
    };
    for (const Row &row : {Row{nullptr, false}, Row{".cover", false}, Row{"c@OrvaEAStream", true}}) {
        SCOPED_TRACE(row.szLeft != nullptr ? row.szLeft : "nothing");
        SetUpNative();
        WriteFile("/volume1/e/a", "", 0644);
        LayData("/volume1/d", "a", "a");
        if (row.szLeft != nullptr) {
            WriteFile(std::string("/volume1/d/@eaDir/") + row.szLeft, "", 0644);
        }
        EXPECT_EQ(ORVAEARename("/volume1/d/a", "/volume1/e/a", -1, &kNone), 0);
        EXPECT_EQ(ReadFile("/volume1/e/@eaDir/a@OrvaEAStream"), "a-stream");
        EXPECT_EQ(ReadFile("/volume1/e/@eaDir/a/ORVA@x"), "a-x");
        EXPECT_EQ(FileExists("/volume1/d/@eaDir"), row.fSourceEaDirStays);
        // Both folders go, so that a leftover of one row cannot decide the next row's check of the
        // source "@eaDir".
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume1/d", "/volume1/e"}), 0);
    }
}

TEST(EARename, FailingStepsGiveNegativeSumAndNoticesGoOut)
{
    MkdirP("/volume1");
    // Mounted before the index set-up and the files, since a mount hides whatever already lies
    // below its folder.
    MountTmpfs("/volume1");
    indextest::SetUpIndex();
    InstallFakeProgram("/usr/orva/bin/orvaacltool");
    InstallFakeProgram(kIndexer);
    MkdirP("/volume1/docs/e", 0777);
    // A plain file where the destination's "@eaDir" should be, so the attribute folder cannot be
    // made there and the data cannot move.
    WriteFile("/volume1/docs/e/@eaDir", "in the way", 0644);
    WriteFile("/volume1/docs/e/a", "", 0644);
    LayData("/volume1/docs", "a", "a");
    EXPECT_LT(ORVAEARename("/volume1/docs/a", "/volume1/docs/e/a", -1, nullptr), 0);
    // The notices go out although the move failed. The queue line has the old name first, relative
    // to the share; the indexer gets the new full path first.
    EXPECT_EQ(indextest::QueueOf(indextest::kDocsQueue), "N:a:e/a\n");
    std::vector<FakeCall> calls = WaitForCalls(kIndexer, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kIndexer, "-N", "/volume1/docs/e/a", "/volume1/docs/a"}));
    // A failed move leaves the data at its source, so nothing is lost.
    EXPECT_EQ(ReadFile("/volume1/docs/@eaDir/a@OrvaEAStream"), "a-stream");
}

TEST(EARename, FatSideFile)
{
    SetUpFat();
    const std::string v = "/volumeUSB1/usbshare";
    for (const char *szName : {"/b", "/C", "/m2"}) {
        WriteFile(v + szName, "", 0644);  // the files themselves, already renamed
    }
    // On FAT the data lies in a "._" side file next to the file. The rename has to replace b's
    // side file and carry the per-file folder along.
    WriteFile(v + "/._a", "side a", 0644);
    WriteFile(v + "/._b", "another file's", 0644);
    WriteFile(v + "/@eaDir/a/ORVA@x", "x", 0644);
    EXPECT_EQ(ORVAEARename((v + "/a").c_str(), (v + "/b").c_str(), -1, &kNone), 0);
    EXPECT_EQ(ReadFile(v + "/._b"), "side a");
    EXPECT_FALSE(FileExists(v + "/._a"));
    EXPECT_EQ(ReadFile(v + "/@eaDir/b/ORVA@x"), "x");
    EXPECT_TRUE(SmbCalls().empty()) << "no archive step on FAT";

    // The letter-case alias: one file under both names is not deleted.
    WriteFile(v + "/._c", "side c", 0644);
    // The tmpfs keeps the two cases apart, so a hard link gives both names one inode, as a
    // case-blind volume would. Deleting the target first would be harmless here only by luck of
    // the link count, so the bytes under the new name are what is checked.
    ASSERT_EQ(link((v + "/._c").c_str(), (v + "/._C").c_str()), 0);
    EXPECT_EQ(ORVAEARename((v + "/c").c_str(), (v + "/C").c_str(), -1, &kNone), 0);
    EXPECT_EQ(ReadFile(v + "/._C"), "side c");

    // Failures do not show.
    EXPECT_EQ(ORVAEARename((v + "/missing").c_str(), (v + "/m2").c_str(), -1, &kNone), 0);
    // Neither path's folder exists, so there is no file system to ask for a type, and this failure
    // does show.
    EXPECT_EQ(ORVAEARename("/nowhere/x", "/nowhere/y", -1, &kNone), -1);
}

TEST(EARemove, NativeRemovesEverything)
{
    SetUpNative();
    LayData("/volume1/d", "a", "a");
    // Folder-level data that belongs to no single file; it must not keep "@eaDir" alive once the
    // last file's data is gone.
    WriteFile("/volume1/d/@eaDir/.cover", "cover", 0644);
    EXPECT_EQ(ORVAEARemove("/volume1/d/a", -1, &kNone), 0);
    EXPECT_FALSE(FileExists("/volume1/d/@eaDir"));

    // A subfolder cannot be deleted: -1, the rest goes.
    LayData("/volume1/d", "b", "b");
    // The removal deletes the files of the per-file folder but does not descend, so a subfolder
    // makes it fail. The flat streams must go all the same.
    MkdirP("/volume1/d/@eaDir/b/sub");
    EXPECT_EQ(ORVAEARemove("/volume1/d/b", -1, &kNone), -1);
    EXPECT_FALSE(FileExists("/volume1/d/@eaDir/b@OrvaEAStream"));
    EXPECT_TRUE(FileExists("/volume1/d/@eaDir/b/sub"));
}

TEST(EARemove, KeepResourceThenPlainRemoval)
{
    SetUpNative();
    LayData("/volume1/d", "a", "a");
    // The -1 is the expected result while the resource stream is kept; the other stream goes
    // nonetheless. The plain removal after it then takes the rest and gives 0.
    EXPECT_EQ(ORVAEARemoveKeepResource("/volume1/d/a", 2), -1);
    EXPECT_EQ(ReadFile("/volume1/d/@eaDir/a@OrvaResource"), "a-resource");
    EXPECT_FALSE(FileExists("/volume1/d/@eaDir/a@OrvaEAStream"));
    EXPECT_EQ(ORVAEARemove("/volume1/d/a", 2, &kNone), 0);
    EXPECT_FALSE(FileExists("/volume1/d/@eaDir"));
}

TEST(EARemove, FatSideFile)
{
    SetUpFat();
    const std::string v = "/volumeUSB1/usbshare";
    WriteFile(v + "/._a", "side", 0644);
    WriteFile(v + "/@eaDir/a/ORVA@x", "x", 0644);
    EXPECT_EQ(ORVAEARemove((v + "/a").c_str(), -1, &kNone), 0);
    EXPECT_FALSE(FileExists(v + "/._a"));
    EXPECT_FALSE(FileExists(v + "/@eaDir"));
    EXPECT_EQ(ORVAEARemove((v + "/a").c_str(), -1, &kNone), 0) << "missing side file";
    // The "._" prefix makes 254 + 2 = 256 bytes, one more than the 255 a name may have, so no such
    // side file can exist and the removal counts as done.
    EXPECT_EQ(ORVAEARemove((v + "/" + std::string(254, 'n')).c_str(), -1, &kNone), 0) << "name too long";
    // A bare name: the working directory's type.
    WriteFile(v + "/._z", "side", 0644);
    // With no folder in the path, the type and the side file are looked up from the working
    // directory, so it has to be on the FAT volume.
    ASSERT_EQ(chdir(v.c_str()), 0);
    EXPECT_EQ(ORVAEARemove("z", -1, &kNone), 0);
    EXPECT_FALSE(FileExists(v + "/._z"));
}

// Only docs is indexed here, not plain. A move into "#recycle" is told as a removal of the old
// name, a move out of it as an addition of the new one, and a move within docs as a rename.
TEST(EAIndex, RecycleBinTable)
{
    struct Row {
        const char *szOld;
        const char *szNew;
        std::vector<std::string> args;  // empty: no call
    };
    const Row rows[] = {
        {"/volume1/docs/a", "/volume1/docs/#recycle/a", {"-d", "/volume1/docs/a"}},
        {"/volume1/docs/dir", "/volume1/docs/#recycle/dir", {"-D", "/volume1/docs/dir"}},
        {"/volume1/plain/a", "/volume1/plain/#recycle/a", {}},
        {"/volume1/docs/#recycle/a", "/volume1/docs/a", {"-A", "/volume1/docs/a"}},
        {"/volume1/docs/#recycle/a", "/volume1/plain/a", {}},
        {"/volume1/docs/a", "/volume1/docs/b", {"-N", "/volume1/docs/b", "/volume1/docs/a"}},
        {"/volume1/plain/a", "/volume1/plain/b", {}},
    };
    indextest::SetUpIndex();
    InstallFakeProgram(kIndexer);
    // The folder is laid at its new place, which sets its -D row apart from the -d row of the
    // plain name.
    MkdirP("/volume1/docs/#recycle/dir");
    size_t cExpected = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szNew);
        ORVAEAIndex(row.szNew, row.szOld, 4);
        if (!row.args.empty()) {
            cExpected++;
        }
        // For a row without a call the total is already reached and this returns at once; a call
        // that came late would still upset the count of a later row.
        std::vector<FakeCall> calls = WaitForCalls(kIndexer, cExpected);
        ASSERT_EQ(calls.size(), cExpected);
        if (!row.args.empty()) {
            std::vector<std::string> want = {kIndexer};
            want.insert(want.end(), row.args.begin(), row.args.end());
            EXPECT_EQ(calls.back().argv, want);
        }
    }
    // A rename (4) without an old name is logged and starts no process, so the total stays as it
    // was.
    size_t mark = SyslogMark();
    ORVAEAIndex("/volume1/docs/b", nullptr, 4);
    EXPECT_TRUE(SyslogHas(mark, "ea_index (<digits>) Require both old and new names."));
    ORVAEAIndex("/volume1/docs/f", nullptr, 1);
    ORVAEAIndex("/volume1/docs/f", nullptr, 2);
    ORVAEAIndex("/volume1/docs/f", nullptr, 3);
    ORVAEAIndex("/volume1/docs/f", nullptr, 7);
    ORVAEAIndex("/volume1/docs/f", nullptr, 5);
    ORVAEAIndex("/volume1/plain/f", nullptr, 1);
    // Six calls, four processes: plain/f is not indexed, and one of the five numbers used on
    // docs/f starts nothing.
    std::vector<FakeCall> calls = WaitForCalls(kIndexer, cExpected + 4);
    ASSERT_EQ(calls.size(), cExpected + 4);
    std::vector<std::string> options;
    for (size_t i = cExpected; i < calls.size(); i++) {
        options.push_back(calls[i].argv[1]);
        EXPECT_EQ(calls[i].argv[2], "/volume1/docs/f");
    }
    // Background processes may be recorded in any order, so the options are compared sorted;
    // capitals come before small letters.
    std::sort(options.begin(), options.end());
    EXPECT_EQ(options, (std::vector<std::string>{"-A", "-D", "-a", "-d"}));
}

TEST(EAIndex, NoMediaServiceNoProcess)
{
    // With this text instead of the default, renames and removals still write queue lines, but the
    // indexer is not to be started.
    indextest::SetUpIndex("supportfileindex=\"yes\"\n");
    InstallFakeProgram(kIndexer);
    SmbKernelOn();
    const int fault = FaultAdd(FK_OP_FORK, "", 1, EAGAIN, 0);  // any process at all would show
    ORVAEAIndex("/volume1/docs/b", "/volume1/docs/a", 4);
    EXPECT_EQ(ORVAEARemove("/volume1/docs/a", 2, nullptr), 0);
    // Zero hits means no fork was even tried, which is stronger than an empty record of the
    // indexer.
    EXPECT_EQ(FaultHits(fault), 0u);
    EXPECT_TRUE(FakeProgramCalls(kIndexer).empty());
}

TEST(EAIndex, CallerDoesNotWaitForTheIndexer)
{
    indextest::SetUpIndex();
    FakeProgram slow;
    slow.sleepMs = 4000;
    InstallFakeProgram(kIndexer, slow);
    auto t0 = std::chrono::steady_clock::now();
    ORVAEAIndex("/volume1/docs/f", nullptr, 1);
    // Far below the indexer's sleep, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
    std::vector<FakeCall> calls = WaitForCalls(kIndexer, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kIndexer, "-a", "/volume1/docs/f"}));
}

TEST(EAIndex, FailedForkRunsTheIndexerInTheCaller)
{
    // Starting the indexer takes two forks. Whichever fails, the notice must not be lost, so the
    // indexer runs before the call returns and its record is read without polling.
    for (unsigned nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        indextest::SetUpIndex();
        InstallFakeProgram(kIndexer);
        const size_t cBefore = FakeProgramCalls(kIndexer).size();
        // Cleared so that the code checked below comes from this call.
        OLIBCErrSet(0);
        FaultAdd(FK_OP_FORK, "", nth, EAGAIN, 1);
        ORVAEAIndex("/volume1/docs/f", nullptr, 2);
        FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), 0x9700u);
        EXPECT_EQ(FakeProgramCalls(kIndexer).size(), cBefore + 1) << "ran before the return";
    }
}

TEST(EANotices, QueueLinesByFlags)
{
    indextest::SetUpIndex("supportfileindex=\"yes\"\n");
    InstallFakeProgram("/usr/orva/bin/orvaacltool");
    // The first flag governs the queue line, the second the indexer. Hence c to d and the removal
    // of f, sent with mediaOnly, leave no line below.
    const ORVAEANOTICE fileOnly = {1, 0};
    const ORVAEANOTICE mediaOnly = {0, 1};
    EXPECT_EQ(ORVAEARename("/volume1/docs/a", "/volume1/docs/b", 2, nullptr), 0);
    EXPECT_EQ(ORVAEARename("/volume1/docs/b", "/volume1/docs/c", 2, &fileOnly), 0);
    EXPECT_EQ(ORVAEARename("/volume1/docs/c", "/volume1/docs/d", 2, &mediaOnly), 0);
    EXPECT_EQ(ORVAEARemove("/volume1/docs/e", 2, nullptr), 0);
    EXPECT_EQ(ORVAEARemove("/volume1/docs/f", 2, &mediaOnly), 0);
    EXPECT_EQ(indextest::QueueOf(indextest::kDocsQueue), "N:a:b\nN:b:c\nD:e\n");
}

TEST(EALinks, PlantedLinksAreNotFollowed)
{
    SetUpNative();
    WriteFile("/outside/dir/keep", "keep", 0644);
    // Has the name the rename to b would write, so following the linked "@eaDir" would replace or
    // delete it.
    WriteFile("/outside/dir/b@OrvaEAStream", "outside stream", 0644);
    WriteFile("/outside/file", "outside file", 0600);
    MkdirP("/outside/folder");
    WriteFile("/outside/folder/inner", "inner", 0644);
    const std::string before = Tree("/outside");

    // "@eaDir" itself a link.
    MkdirP("/volume1/x", 0777);
    ASSERT_EQ(symlink("/outside/dir", "/volume1/x/@eaDir"), 0);
    EXPECT_EQ(ORVAEARemove("/volume1/x/keep", 2, &kNone), 0) << std::hex << OLIBCErrGet();
    ORVAEARename("/volume1/x/a", "/volume1/x/b", 2, &kNone);
    // A per-file folder and a flat stream as links.
    ASSERT_EQ(symlink("/outside/folder", "/volume1/d/@eaDir/a"), 0);
    ASSERT_EQ(symlink("/outside/file", "/volume1/d/@eaDir/a@OrvaEAStream"), 0);
    ORVAEARename("/volume1/d/a", "/volume1/d/b", 2, &kNone);
    ORVAEARemove("/volume1/d/b", 2, &kNone);
    // The removal may have taken the emptied "@eaDir" with it, and the next link needs the folder.
    MkdirP("/volume1/d/@eaDir", 0777);
    ASSERT_EQ(symlink("/outside/folder", "/volume1/d/@eaDir/c"), 0);
    ORVAEARemove("/volume1/d/c", 2, &kNone);
    EXPECT_EQ(Tree("/outside"), before);
    // Read directly, so the result does not rest on the find output alone.
    EXPECT_EQ(ReadFile("/outside/folder/inner"), "inner");
}

TEST(EASetArchiveBit, FileFifoAndLink)
{
    SmbKernelOn();
    WriteFile("/tmp/f", "", 0644);
    // Opening a fifo normally waits for its other end, so a blocking open would hang the test.
    ASSERT_EQ(mkfifo("/tmp/fifo", 0644), 0);
    ASSERT_EQ(symlink("/tmp/f", "/tmp/l"), 0);
    EXPECT_EQ(EASetArchiveBit("/tmp/f"), 0);
    EXPECT_EQ(SmbBitsOf("/tmp/f"), 0x2u);
    EXPECT_EQ(EASetArchiveBit("/tmp/fifo"), 0) << "no reader needed";
    EXPECT_EQ(EASetArchiveBit("/tmp/l"), -1);
    EXPECT_EQ(EASetArchiveBit("/tmp/missing"), -1);
    std::vector<FkSmbCall> calls = SmbCalls();
    // The link and the missing path are refused before the kernel call, so the link's target is
    // not touched through it.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_STREQ(calls[0].szPath, "/tmp/f");
    EXPECT_STREQ(calls[1].szPath, "/tmp/fifo");
    SmbArchiveAnswer(EPERM);
    EXPECT_EQ(EASetArchiveBit("/tmp/f"), -1);
}
