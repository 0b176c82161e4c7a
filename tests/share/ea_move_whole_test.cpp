// A move takes the source's attribute data away only once it is whole at
// the destination: a thumbnail that finds no room, or a destination whose
// attribute paths grow too long, leaves it in the source and the call says
// so; with room the data moves whole. A plain copy answers as before.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ea_test_util.h"
#include "orva/ea.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kTool[] = "/usr/orva/bin/orvaacltool";
const int kNative = 2;
const char kSrc[] = "/volume1/s/a";
const char kThumb[] = "/volume1/s/@eaDir/a/ORVA_THUMB_XL.jpg";
const char kStream[] = "/volume1/s/@eaDir/a@OrvaEAStream";

// A destination on the other volume, or on this one with a path that
// leaves no room for its attribute paths (4,091 bytes).
std::string LongDestination()
{
    std::string dir = "/volume1/t";
    for (int i = 0; i < 20; i++) {
        dir += "/" + std::string(200, 'd');
    }
    MkdirP(dir);
    return dir + "/" + std::string(60, 'n');
}

}  // namespace

TEST(EAMoveWhole, DataThatDoesNotFitStaysInTheSource)
{
    struct Row {
        const char *szName;
        int fMove;
        bool fAt;       // ORVAEACopyAt on the folders, else ORVAEACopy
        bool fSmall;    // the other volume holds 64 KiB
        bool fLong;     // the destination's attribute paths too long
        int rc;
        bool fSrcKept;  // the thumbnail and stream still in the source
    };
    const Row rows[] = {
        {"no room", 1, false, true, false, -1, true},
        {"no room, by folders", 1, true, true, false, -1, true},
        {"path too long", 1, false, false, true, -1, true},
        {"path too long, by folders", 1, true, false, true, -1, true},
        {"room", 1, false, false, false, 0, false},
        {"room, by folders", 1, true, false, false, 0, false},
        {"copy, no room", 0, false, true, false, 0, true},
        {"copy, no room, by folders", 0, true, true, false, -1, true},
        {"copy, room, by folders", 0, true, false, false, 0, true},
    };
    const std::string thumb(512 * 1024, 't');
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szName);
        InstallFakeProgram(kTool);
        MountTmpfs("/volume1");
        MountTmpfs("/volume2", 0, row.fSmall ? "size=64k" : "");
        WriteFile(kSrc, "photo");
        WriteFile(kThumb, thumb, 0644);
        WriteFile(kStream, "attrs", 0644);
        MkdirP("/volume2/t");
        const std::string dst = row.fLong ? LongDestination() : "/volume2/t/a";
        WriteFile(dst, "photo");
        int rc;
        if (row.fAt) {
            const std::string dstDir = dst.substr(0, dst.rfind('/'));
            const int fdSrc = open("/volume1/s", O_RDONLY | O_DIRECTORY);
            const int fdDst = open(dstDir.c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(fdSrc, 0);
            ASSERT_GE(fdDst, 0);
            rc = ORVAEACopyAt(fdSrc, "a", kSrc, fdDst, dst.c_str() + dstDir.size() + 1, dst.c_str(), row.fMove, 1,
                              kNative, kNative, 0, 0);
            close(fdSrc);
            close(fdDst);
        } else {
            rc = ORVAEACopy(kSrc, dst.c_str(), row.fMove, 1, kNative, kNative, 0, 0);
        }
        EXPECT_EQ(rc, row.rc);
        if (row.fSrcKept) {
            EXPECT_TRUE(FileExists(kThumb) && ReadFile(kThumb) == thumb);
        } else {
            EXPECT_FALSE(FileExists(kThumb));
            EXPECT_FALSE(FileExists(kStream));
        }
        if (!row.fSmall && !row.fLong) {
            EXPECT_EQ(ReadFile("/volume2/t/@eaDir/a/ORVA_THUMB_XL.jpg"), thumb);
            EXPECT_EQ(ReadFile("/volume2/t/@eaDir/a@OrvaEAStream"), "attrs");
        }
        // Whatever left the source is whole at the destination.
        if (!FileExists(kStream)) {
            EXPECT_EQ(ReadFile("/volume2/t/@eaDir/a@OrvaEAStream"), "attrs");
        }
        ASSERT_EQ(umount("/volume2"), 0);
        ASSERT_EQ(umount("/volume1"), 0);
    }
}
