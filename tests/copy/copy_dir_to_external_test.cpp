#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "copy_test_util.h"
#include "orva/error.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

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
