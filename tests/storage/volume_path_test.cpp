/*
 * Checks how a path is read as a volume path and whether it counts as lying on a volume. Parsing
 * works on the text: its tests create none of the paths, and a result of 1 fills in number and
 * kind, 0 means another sort of path and -1 a null argument. The on-volume checks also depend on
 * folders and links, so the last test lays those before it asks. It runs two checks over one
 * table, one that wants the parent to exist and one that accepts folders still to be made.
 */
#include <syslog.h>
#include <unistd.h>

#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

TEST(VolumePathParse, Kinds)
{
    struct Case {
        const char *szPath;
        int result;
        int32_t number;
        uint32_t kind;
    } const cases[] = {
        {"/volume1", 1, 1, 1},
        {"/volume1/photo", 1, 1, 1},
        {"/volume", 1, 0, 1},
        {"/volume12/", 1, 12, 1},
        {"/volumeX2", 1, 2, 2},
        {"/volumeX2/share/dir", 1, 2, 2},
        {"/volumeX", 1, 0, 2},
        {"/volumeUSB1/usbshare", 1, 1, 4},
        {"/volumeUSB", 1, 0, 4},
        {"/volumeUSBabc", 1, 0, 4},
        {"/volumeSATA3/satashare", 1, 3, 8},
        {"/volumeSATA", 1, 0, 8},
        {"/volume2147483647", 1, 2147483647, 1},
    };
    for (const Case &c : cases) {
        ORVAVOLPATH vol = {-7, 99};
        EXPECT_EQ(ORVAVolumePathParse(c.szPath, &vol), c.result) << c.szPath;
        EXPECT_EQ(vol.number, c.number) << c.szPath;
        EXPECT_EQ(vol.kind, c.kind) << c.szPath;
    }
}

TEST(VolumePathParse, NotVolumePaths)
{
    // 99999999999 exceeds 2147483647, the largest number accepted in Kinds, and letters after the
    // digits are refused. Such a path leaves the output at -7 and 99.
    for (const char *szPath : {"/volume1x", "/vol1", "/volume1abc", "/volumeX2a", "/volumeXa", "", "volume1",
                               "/volume1\\x", "/volume99999999999", "/VOLUME1"}) {
        OLIBCErrSet(0);
        ORVAVOLPATH vol = {-7, 99};
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVAVolumePathParse(szPath, &vol), 0) << szPath;
        EXPECT_EQ(vol.number, -7) << szPath;
        EXPECT_EQ(vol.kind, 99u) << szPath;
        std::vector<SyslogLine> lines = SyslogSince(mark);
        ASSERT_EQ(lines.size(), 1u) << szPath;
        EXPECT_EQ(lines[0].priority & 7, LOG_DEBUG);
        EXPECT_TRUE(TextMatches(std::string("volume_path_parse:<digits> NOT supported volume path: ") + szPath,
                                lines[0].text));
        // Unlike a null argument, a path of another sort is an ordinary answer and sets no error
        // code.
        EXPECT_EQ(OLIBCErrGet(), 0u) << szPath;
    }
}

TEST(VolumePathParse, NullArguments)
{
    ORVAVOLPATH vol;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAVolumePathParse(nullptr, &vol), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Cleared so that the second 0x0D00 must come from the call with the null output.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVolumePathParse("/volume1", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_STREQ(OLIBCErrGetFile(), "volume_path_parse");
    EXPECT_TRUE(SyslogHas(mark, "volume_path_parse:<digits> Invaild Argument (((void *)0) != szPath)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "volume_path_parse:<digits> Invaild Argument (((void *)0) != pVolPath)=[0]"));
}

// Folders that must lie on a volume: no climbing out by "..", by a link on
// the way or by a first component that is not a volume.
TEST(VolumePathIsOnVolume, ClimbingOutIsRefused)
{
    MkdirP("/volume1/photo");
    MkdirP("/volumeX2");
    // out leads to a folder off the volume, dangling to a target that does not exist, and /volume2
    // is itself a link; paths through each must be refused.
    ASSERT_EQ(symlink("/etc", "/volume1/out"), 0);
    ASSERT_EQ(symlink("/etc/cron.d/planted", "/volume1/dangling"), 0);
    ASSERT_EQ(symlink("/etc", "/volume2"), 0);
    MkdirP("/tmp/vol");
    struct Case {
        const char *szPath;
        int result;
        // The two checks part where more than the last component is missing: /volume1/new gives 1
        // for both, /volume1/missing/x gives 0 and then 1. Left at -1, result applies to both.
        int willBe = -1;  // ORVAVolumePathWillBeOnVolume, when it differs
    } const cases[] = {
        {"/volume1/photo", 1},
        {"/volume1/missing/x/y", 0, 1},
        {"/volume1/photo/missing/x", 0, 1},
        {"/volume1/out/x/y", 0},
        {"/volume1/dangling/x", 0},
        {"/volume9/x", 0},
        {"/volume1/missing/../x", 0},
        {"/volume1/new", 1},
        {"/volumeX2/lun", 1},
        {"/volume1/../etc", 0},
        {"/volume1/photo/..", 0},
        {"/volume1/./photo", 0},
        {"/volume1//photo", 0},
        {"/volumeX/../", 0},
        {"/volume1/out", 0},
        {"/volume1/out/passwd", 0},
        {"/volume1/dangling", 0},
        {"/volume2/passwd", 0},
        {"/volume1/missing/x", 0, 1},
        {"/volume1", 0},
        {"/etc", 0},
        {"/tmp/vol", 0},
        {"volume1/photo", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAVolumePathIsOnVolume(c.szPath), c.result) << c.szPath;
        EXPECT_EQ(ORVAVolumePathWillBeOnVolume(c.szPath), c.willBe >= 0 ? c.willBe : c.result) << c.szPath;
    }
    EXPECT_EQ(ORVAVolumePathIsOnVolume(nullptr), 0);
    EXPECT_EQ(ORVAVolumePathWillBeOnVolume(nullptr), 0);
}
