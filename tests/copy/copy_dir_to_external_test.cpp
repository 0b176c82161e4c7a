#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "copy_test_util.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/smb_harness.h"
#include "sandbox/staged_swap_harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

const char kSrc[] = "/volume1/photo";
const char kDst[] = "/volumeUSB1/usbshare/photo";
const char kStaged[] = "/volumeUSB1/usbshare/@tmp/photo";

class CopyDirToExternal : public ::testing::Test {
protected:
    void SetUp() override
    {
        MountTmpfs("/volume1");
        Calls() = Seen();
    }
    void External(const std::string &opts = "")
    {
        MountTmpfs("/volumeUSB1", 0, opts);
        MkdirP("/volumeUSB1/usbshare");
    }
    void Share()
    {
        WriteFile(std::string(kSrc) + "/a.jpg", Bytes(100000, 3));
        WriteFile(std::string(kSrc) + "/2024/b.jpg", Bytes(3 * 1048576, 4));
    }
    void SourceWhole()
    {
        EXPECT_EQ(ReadFile(std::string(kSrc) + "/a.jpg"), Bytes(100000, 3));
        EXPECT_EQ(ReadFile(std::string(kSrc) + "/2024/b.jpg"), Bytes(3 * 1048576, 4));
    }
};

}  // namespace

TEST_F(CopyDirToExternal, MovesTheShareIntoPlaceThroughTmp)
{
    External();
    Share();
    WriteFile(std::string(kDst) + "/old", "old destination");
    ASSERT_EQ(ORVACopyDirToExternal(kSrc, kDst, 0, nullptr), 0);
    EXPECT_EQ(ReadFile(std::string(kDst) + "/a.jpg"), Bytes(100000, 3));
    EXPECT_EQ(ReadFile(std::string(kDst) + "/2024/b.jpg"), Bytes(3 * 1048576, 4));
    EXPECT_EQ(ReadFile(std::string(kDst) + "/old"), "old destination") << "the destination's own file";
    EXPECT_EQ(FileMode(kDst), 0777u);
    EXPECT_FALSE(FileExists(kStaged));
    EXPECT_FALSE(FileExists(kSrc));

    // Keep flag: the source stays.
    Share();
    ASSERT_EQ(ORVACopyDirToExternal(kSrc, kDst, 1, nullptr), 0);
    SourceWhole();
    EXPECT_EQ(ReadFile(std::string(kDst) + "/2024/b.jpg"), Bytes(3 * 1048576, 4));
}

TEST_F(CopyDirToExternal, NothingLostWhenTheCopyCannotBeWhole)
{
    struct Case {
        const char *szWhat;
        const char *szMount;
        bool fFat;
        bool fCancel;
    } const cases[] = {
        {"full volume", "size=2m", false, false},
        {"4 GiB file onto FAT", "", true, false},
        {"cancelled", "", false, true},
    };
    for (const Case &c : cases) {
        External(c.szMount);
        if (c.fFat) {
            FsTypeMagic("/volumeUSB1", 0x4D44);
        }
        Share();
        SparseFile(std::string(kSrc) + "/big.iso", c.fFat ? 4294967296ULL : 1000);
        const std::string big = ReadFile(std::string(kSrc) + "/2024/b.jpg");
        Calls() = Seen();
        Calls().cancelAt = 2;
        ORVACOPYOPT opt = RecordingOpts();
        OLIBCErrSet(0);
        EXPECT_EQ(ORVACopyDirToExternal(kSrc, kDst, 0, c.fCancel ? &opt : nullptr), -1) << c.szWhat;
        EXPECT_EQ(OLIBCErrGet(), 0x3B00u) << c.szWhat;
        EXPECT_FALSE(FileExists(kDst)) << c.szWhat;
        EXPECT_FALSE(FileExists(kStaged)) << c.szWhat;
        SourceWhole();
        Unmount("/volumeUSB1");
    }
}

TEST_F(CopyDirToExternal, EqualNestedOrRenamedPathsAreRefused)
{
    External();
    Share();
    for (const char *szDst : {kSrc, "/volume1/photo/", "/volume1/photo/sub/photo", "/volumeUSB1/usbshare/other"}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVACopyDirToExternal(kSrc, szDst, 0, nullptr), -1) << szDst;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << szDst;
        SourceWhole();
    }
    // The source inside the destination: emptying it would empty the source.
    WriteFile("/volume1/photo/sub/photo/c.jpg", "inner");
    EXPECT_EQ(ORVACopyDirToExternal("/volume1/photo/sub/photo", kSrc, 0, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    SourceWhole();
    EXPECT_EQ(ReadFile("/volume1/photo/sub/photo/c.jpg"), "inner");
    EXPECT_FALSE(FileExists("/volumeUSB1/usbshare/@tmp"));
}

// The share around "@tmp" is writable by all: another user may swap the
// whole "@tmp" or the moved folder for his own holding a link to a root
// file or a FIFO, between the staging and the move, right before root
// renames, sets the mode or syncs. Root follows and waits on none of them:
// it goes on with its own copy, or fails logged with the source kept.
TEST_F(CopyDirToExternal, SwapsByAnotherUserAreNeverFollowed)
{
    const std::string share = "/volumeUSB1/usbshare";
    External();
    enum class At { kBetween, kRename, kMode, kStaged };
    struct Row {
        At at;
        const char *szWhat;
        int result;
    } const rows[] = {
        {At::kBetween, "his own @tmp between the staging and the move", -1},
        {At::kRename, "his own @tmp right before the rename", 0},
        {At::kMode, "the moved folder swapped right before its mode is set", 0},
        {At::kStaged, "his own @tmp right after the staging copy", -1},
    };
    for (const Row &row : rows) {
        for (SwapPlant plant : {SwapPlant::kLink, SwapPlant::kFifo}) {
            SCOPED_TRACE(std::string(row.szWhat) + ", " + SwapPlantName(plant));
            ASSERT_EQ(RunProgram({"/bin/rm", "-rf", share, kSrc}), 0);
            MkdirP(share, 0777);
            ASSERT_EQ(chmod(share.c_str(), 0777), 0);
            Share();
            const RootSecret secret;
            const std::string aside = share + (row.at == At::kMode ? "/his-photo" : "/his-tmp");
            const auto swap = [&] {
                return row.at == At::kMode ? HisSwap(kDst, aside, "", kDst, plant)
                                           : HisSwap(share + "/@tmp", aside, share + "/@tmp", kStaged, plant);
            };
            Gated his(swap);  // let go, for the other rows, by root's call
            if (row.at == At::kBetween) {
                ASSERT_EQ(ORVACopyIDirToTmp(kSrc, kDst, nullptr), 0);
                ASSERT_EQ(AsHimNow(swap), 0);
            } else if (row.at == At::kRename) {
                ReleaseAfterCall("rename", kStaged, 1, his);
            } else if (row.at == At::kMode) {
                ReleaseAfterCall("chmod", std::string(kDst) + "*", 1, his);
            } else {
                ReleaseAfterCall("futimens", std::string(kStaged) + "/", 1, his);
            }
            const size_t mark = SyslogMark();
            OLIBCErrSet(0);
            int result = -99;
            ASSERT_TRUE(ReturnsWithin(
                10,
                [&] {
                    return row.at == At::kBetween ? ORVACopyIDirFromTmp(kSrc, kDst, 0)
                                                  : ORVACopyDirToExternal(kSrc, kDst, 0, nullptr);
                },
                &result));
            if (row.at != At::kBetween) {
                EXPECT_TRUE(AfterCallActed());
                EXPECT_EQ(his.Result(), 0) << "his swap";
            }
            EXPECT_TRUE(secret.Untouched());
            EXPECT_EQ(result, row.result);
            if (row.result != 0) {
                EXPECT_TRUE(SyslogHas(mark, "share_tmp_dir_open:<digits> refused " + share +
                                                "/@tmp, not a folder of root's own<any>"));
                SourceWhole();
                EXPECT_EQ(ReadFile(aside + "/photo/a.jpg"), Bytes(100000, 3)) << "root's staged copy, moved by him";
            } else {
                // Root's own copy went into place, wherever he moved it since.
                const std::string placed = row.at == At::kMode ? aside : kDst;
                EXPECT_EQ(ReadFile(placed + "/2024/b.jpg"), Bytes(3 * 1048576, 4));
                EXPECT_EQ(FileMode(placed), 0777u);
                EXPECT_FALSE(FileExists(kSrc));
            }
        }
    }
}

// Root's "@tmp" is sticky: no one else renames the copy staged there.
TEST_F(CopyDirToExternal, StagedCopyInAStickyTmp)
{
    External();
    Share();
    ASSERT_EQ(ORVACopyIDirToTmp(kSrc, kDst, nullptr), 0);
    struct stat st;
    ASSERT_EQ(lstat("/volumeUSB1/usbshare/@tmp", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    EXPECT_EQ(st.st_uid, 0u);
    const RootSecret secret;
    EXPECT_EQ(AsHimNow(
                  [] { return HisSwap(kStaged, "/volumeUSB1/usbshare/@tmp/mine", "", kStaged, SwapPlant::kLink); }),
              EPERM);
    ASSERT_EQ(ORVACopyIDirFromTmp(kSrc, kDst, 0), 0);
    EXPECT_EQ(ReadFile(std::string(kDst) + "/2024/b.jpg"), Bytes(3 * 1048576, 4));
    EXPECT_EQ(FileMode(kDst), 0777u);
    EXPECT_FALSE(FileExists(kStaged));
    EXPECT_FALSE(FileExists(kSrc));
    EXPECT_TRUE(secret.Untouched());
}

// Kept with the source's owner, the staged folder is its owner's, who may
// swap it for a link or a FIFO between the staging and the move, right
// before root's rename: nothing but root's copy ever stands at the share's
// path; the call fails and the source stays.
TEST_F(CopyDirToExternal, OwnersSwapOfTheStagedFolderNeverReachesThePlace)
{
    const std::string aside = "/volumeUSB1/usbshare/@tmp/his-photo";
    External();
    for (const bool fFifo : {false, true}) {
        SCOPED_TRACE(fFifo ? "FIFO" : "link to /etc");
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volumeUSB1/usbshare/@tmp", kSrc}), 0);
        Share();
        ASSERT_EQ(RunProgram({"/bin/chown", "-R", "1000:1000", kSrc}), 0);
        ORVACOPYOPT opt = Opts();
        opt.fKeepOwner = 1;
        ASSERT_EQ(ORVACopyIDirToTmp(kSrc, kDst, &opt), 0);
        struct stat st;
        ASSERT_EQ(lstat(kStaged, &st), 0);
        ASSERT_EQ(st.st_uid, 1000u);
        Gated his([&] {
            if (fFifo) {
                return HisSwap(kStaged, aside, "", kStaged, SwapPlant::kFifo);
            }
            return BecomeHim() == 0 && rename(kStaged, aside.c_str()) == 0 && symlink("/etc", kStaged) == 0 ? 0
                                                                                                            : errno;
        });
        ReleaseAfterCall("rename", kStaged, 1, his);
        OLIBCErrSet(0);
        int result = -99;
        ASSERT_TRUE(ReturnsWithin(10, [] { return ORVACopyIDirFromTmp(kSrc, kDst, 0); }, &result));
        EXPECT_TRUE(AfterCallActed());
        EXPECT_EQ(his.Result(), 0) << "his swap";
        EXPECT_EQ(result, -1);
        EXPECT_NE(lstat(kDst, &st), 0) << "something stands at the share's path";
        ASSERT_EQ(lstat("/etc", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        SourceWhole();
        EXPECT_EQ(ReadFile(aside + "/2024/b.jpg"), Bytes(3 * 1048576, 4)) << "his copy, where he put it";
        std::string left;
        EXPECT_EQ(RunProgram({"/bin/ls", "-A", "/volumeUSB1/usbshare/@tmp"}, &left), 0);
        EXPECT_EQ(left, "his-photo\n") << "root's folders left";
    }
}

// The share folder's own attribute data, carried by the staging into
// "@tmp/@eaDir/<share>", goes into place with the share, not left in
// "@tmp" (whose next clean-up would delete it).
TEST_F(CopyDirToExternal, TheShareFoldersOwnAttributeDataGoesWithIt)
{
    const std::string stagedEA = "/volumeUSB1/usbshare/@tmp/@eaDir/photo/ORVA@attr";
    External();
    for (const int fKeep : {0, 1}) {
        SCOPED_TRACE(fKeep ? "source kept" : "source moved");
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volumeUSB1/usbshare/@eaDir", kDst}), 0);
        Share();
        ASSERT_EQ(ORVACopyIDirToTmp(kSrc, kDst, nullptr), 0);
        WriteFile(stagedEA, "the share's own");
        ASSERT_EQ(ORVACopyIDirFromTmp(kSrc, kDst, fKeep), 0);
        EXPECT_EQ(ReadFile("/volumeUSB1/usbshare/@eaDir/photo/ORVA@attr"), "the share's own");
        EXPECT_FALSE(FileExists("/volumeUSB1/usbshare/@tmp/@eaDir/photo"));
        EXPECT_EQ(FileExists(kSrc), fKeep == 1);
    }
}

// A move removes a source file only where the copy in place holds it whole:
// one appended to after its copy was written (between the staging and the
// move into place, two calls) keeps its bytes (and its attribute data) in
// the source, the call fails; the rest goes. Appended while the one call
// copies it, nothing is moved: the source stays whole.
TEST_F(CopyDirToExternal, ASourceFileChangedAfterItsCopyStays)
{
    const std::string c = std::string(kSrc) + "/2024/c.txt";
    const std::string cEA = std::string(kSrc) + "/2024/@eaDir/c.txt/ORVA@thumb";
    const std::string aEA = std::string(kSrc) + "/@eaDir/a.jpg/ORVA@thumb";
    enum { kUntouched, kBetweenCalls, kDuringCopy };
    InstallFakeProgram("/usr/orva/bin/orvaacltool");  // the attribute folders' rights, as on the appliance
    for (const int when : {kUntouched, kBetweenCalls, kDuringCopy}) {
        SCOPED_TRACE(when == kBetweenCalls ? "appended after its copy" : when == kDuringCopy ? "appended while copied"
                                                                                           : "untouched");
        External();
        Share();
        WriteFile(c, "before");
        WriteFile(cEA, "thumb of c");
        WriteFile(aEA, "thumb of a");
        WriteFile("/volume1/@eaDir/photo/ORVA@attr", "the share's own");
        const size_t mark = SyslogMark();
        OLIBCErrSet(0);
        if (when == kBetweenCalls) {
            ASSERT_EQ(ORVACopyIDirToTmp(kSrc, kDst, nullptr), 0);
            WriteFile(c, "before and after");
            EXPECT_EQ(ORVACopyIDirFromTmp(kSrc, kDst, 0), -1);
        } else if (when == kDuringCopy) {
            RewriteAfterCall("futimens", std::string(kStaged) + "/2024/c.txt", 1, c, "before and after");
            EXPECT_EQ(ORVACopyDirToExternal(kSrc, kDst, 0, nullptr), -1);
            EXPECT_TRUE(AfterCallActed());
            EXPECT_FALSE(FileExists(kDst));
            EXPECT_FALSE(FileExists(kStaged));
            EXPECT_EQ(ReadFile(c), "before and after");
            EXPECT_EQ(ReadFile(cEA), "thumb of c");
            EXPECT_EQ(ReadFile(aEA), "thumb of a");
            EXPECT_TRUE(ReadFile(std::string(kSrc) + "/a.jpg") == Bytes(100000, 3));
            ASSERT_EQ(RunProgram({"/bin/rm", "-rf", kSrc, "/volume1/@eaDir"}), 0);
            Unmount("/volumeUSB1");
            continue;
        } else {
            EXPECT_EQ(ORVACopyDirToExternal(kSrc, kDst, 0, nullptr), 0);
        }
        EXPECT_TRUE(ReadFile(std::string(kDst) + "/a.jpg") == Bytes(100000, 3));
        EXPECT_TRUE(ReadFile(std::string(kDst) + "/2024/b.jpg") == Bytes(3 * 1048576, 4)) << "the old copy";
        EXPECT_FALSE(FileExists(std::string(kSrc) + "/a.jpg"));
        EXPECT_FALSE(FileExists(aEA));
        EXPECT_EQ(ReadFile(std::string(kDst) + "/2024/c.txt"), "before");
        if (when == kBetweenCalls) {
            EXPECT_EQ(OLIBCErrGet(), 0x3900u);
            EXPECT_TRUE(SyslogHas(mark, "copy_i_remove_moved_source:<digits> " + c + " is kept: its copy is not whole"));
            EXPECT_EQ(ReadFile(c), "before and after");
            EXPECT_EQ(ReadFile(cEA), "thumb of c");
            EXPECT_FALSE(FileExists(std::string(kSrc) + "/2024/b.jpg"));
        } else {
            EXPECT_FALSE(FileExists(kSrc));
            EXPECT_FALSE(FileExists("/volume1/@eaDir/photo"));
        }
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", kSrc, "/volume1/@eaDir"}), 0);
        Unmount("/volumeUSB1");
    }
}

// A link at the staged name to a folder on the same volume (from the
// separate move, which knows the staged folder only by its place): never
// followed, never moved into place.
TEST_F(CopyDirToExternal, LinkToAFolderAtTheStagedNameIsNeverTaken)
{
    External();
    Share();
    const std::string other = "/volumeUSB1/usbshare/other";
    MkdirP(other, 0755);
    WriteFile(other + "/his.jpg", "his");
    MkdirP("/volumeUSB1/usbshare/@tmp", 01777);
    ASSERT_EQ(symlink(other.c_str(), kStaged), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVACopyIDirFromTmp(kSrc, kDst, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3A00u);
    struct stat st;
    EXPECT_NE(lstat(kDst, &st), 0) << "something stands at the share's path";
    EXPECT_EQ(FileMode(other), 0755u);
    EXPECT_EQ(ReadFile(other + "/his.jpg"), "his");
    SourceWhole();
}

// The sync of a destination that is a FIFO nobody writes to answers at
// once (the encrypted share's move syncs its destination by name).
TEST(CopySyncFs, FifoIsNotWaitedOn)
{
    MountTmpfs("/volume1");
    ASSERT_EQ(mkfifo("/volume1/docs", 0666), 0);
    int result = 0;
    ASSERT_TRUE(ReturnsWithin(5, [] { return ORVACopyISyncFs("/volume1/docs"); }, &result));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ORVACopyISyncFs("/volume1"), 0);
}
