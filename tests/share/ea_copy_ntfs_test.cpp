// Extended-attribute data to and from a real NTFS volume: Debian's mkntfs
// makes the image and ntfs-3g (a FUSE file system) mounts it, so the type
// lookups see the volume's own magic.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "orva/ea.h"
#include "orva/fs.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kMkntfs[] = "/usr/sbin/mkntfs";
const char kNtfs3g[] = "/usr/bin/ntfs-3g";

std::string Stream(const std::string &fork)
{
    // A two-entry AppleDouble file: header, {9, 50, 32}, {2, 82, n}.
    std::string s("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    s += "Mac OS X        ";
    s += std::string("\x00\x02", 2);
    s += std::string("\x00\x00\x00\x09\x00\x00\x00\x32\x00\x00\x00\x20", 12);
    s += std::string("\x00\x00\x00\x02\x00\x00\x00\x52\x00\x00\x00", 11) + (char)fork.size();
    s += std::string(32, '\0') + fork;
    return s;
}

// The FUSE daemon ends with the volume, before the root is torn down.
struct NtfsMount {
    ~NtfsMount() { RunProgram({"/bin/umount", "/ntfs"}); }
};

}  // namespace

TEST(EACopyNtfs, SideFileBothWaysWithTypesLookedUp)
{
    for (const char *szProgram : {kMkntfs, kNtfs3g}) {
        if (access(szProgram, X_OK) != 0) {
            GTEST_SKIP() << szProgram << " is missing (Debian package ntfs-3g)";
        }
    }
    InstallFakeProgram("/usr/orva/bin/orvaacltool");
    MakeImage("/tmp/ntfs.img", 8 << 20);
    ASSERT_EQ(RunProgram({kMkntfs, "-F", "-f", "-q", "/tmp/ntfs.img"}), 0);
    if (access("/dev/fuse", F_OK) != 0) {
        ASSERT_EQ(mknod("/dev/fuse", S_IFCHR | 0666, makedev(10, 229)), 0);
    }
    MkdirP("/ntfs");
    if (RunProgram({kNtfs3g, "/tmp/ntfs.img", "/ntfs"}) != 0) {
        GTEST_SKIP() << "ntfs-3g cannot mount here (no FUSE in this kernel or namespace)";
    }
    NtfsMount mounted;
    ASSERT_EQ(ORVAGetFSType("/ntfs", 0), ORVA_FS_NTFS);
    MkdirP("/vol");
    MountTmpfs("/vol");
    MkdirP("/vol/s/@eaDir");
    MkdirP("/vol/t");

    // Native to NTFS: the resource stream becomes the side file.
    WriteFile("/vol/s/a", "file");
    WriteFile("/ntfs/a", "file");
    WriteFile("/vol/s/@eaDir/a@OrvaResource", Stream("fork"));
    EXPECT_EQ(ORVAEACopy("/vol/s/a", "/ntfs/a", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/ntfs/._a"), Stream("fork"));

    // NTFS to native, a move: the side file becomes the resource stream and
    // goes.
    WriteFile("/ntfs/b", "file");  // the source's type is looked up at its path
    WriteFile("/ntfs/._b", Stream("bfork"));
    WriteFile("/vol/t/b", "file");
    EXPECT_EQ(ORVAEACopy("/ntfs/b", "/vol/t/b", 1, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/vol/t/@eaDir/b@OrvaResource"), Stream("bfork"));
    EXPECT_FALSE(FileExists("/ntfs/._b"));

    // NTFS to NTFS: the side file is copied.
    MkdirP("/ntfs/d");
    WriteFile("/ntfs/d/a", "file");
    EXPECT_EQ(ORVAEACopy("/ntfs/a", "/ntfs/d/a", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/ntfs/d/._a"), Stream("fork"));
}
