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
    EXPECT_FALSE(FileExists(std::string(kDst) + "/old"));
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
