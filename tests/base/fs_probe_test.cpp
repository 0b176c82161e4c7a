// File-system types, free space, ext and reiserfs-variant probes, and the
// device behind a volume path.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "orva/base.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// A file holding an ext superblock magic and incompatible-feature word.
void MakeSuperblock(const std::string &path, uint16_t magic, uint32_t incompat)
{
    // The superblock starts at byte 1024 and is 1024 bytes long, so 4096 bytes hold all of it.
    MakeImage(path, 4096);
    // Both fields are stored with the lowest byte first: the magic 0xEF53 becomes the bytes 53 EF.
    std::string m = {static_cast<char>(magic & 0xFF), static_cast<char>(magic >> 8)};
    std::string f = {static_cast<char>(incompat & 0xFF), static_cast<char>((incompat >> 8) & 0xFF),
                     static_cast<char>((incompat >> 16) & 0xFF), static_cast<char>(incompat >> 24)};
    // The magic lies 56 bytes into the superblock, at byte 1080 of the file, and the feature word
    // 96 bytes in, at byte 1120.
    WriteAt(path, 1024 + 56, m);
    WriteAt(path, 1024 + 96, f);
}

}  // namespace

TEST(FSTypeTable, IdByName)
{
    const char *rgszNames[] = {"reiserfs", "vfat", "ext3", "ext4", "ntfs", "cifs", "hfsplus", "iso9660", "udf"};
    // The id of a name is its position in this array, so the order of the names is part of the
    // test.
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(ORVAGetFSIdByName(rgszNames[i]), i) << rgszNames[i];
    }
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAGetFSIdByName("ext2"), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_fs_id_by_name:<digits> ext2 is not valid file system name."));
    // Names are compared with case: "ext3" is known and "EXT3" is not.
    EXPECT_EQ(ORVAGetFSIdByName("EXT3"), -1);
    EXPECT_EQ(ORVAGetFSIdByName(nullptr), -1);
}

TEST(FSType, ByStatfsMagic)
{
    MountTmpfs("/volume1");
    MakeExtImage("/tmp/ext4.img", 8 * kMiB);
    MountDevice(LoopAttach("/tmp/ext4.img"), "/volume2", "ext4");

    EXPECT_EQ(ORVAGetFSType("/volume1", 0), 2);  // tmpfs
    EXPECT_EQ(ORVAGetFSType("/volume2", 0), 2);  // ext4 by statfs alone
    EXPECT_EQ(ORVAGetFSType("/", 0), -1);        // the root's overlay is unknown
    EXPECT_EQ(ORVAGetFSType("/volume1/nosuch", 0), -1);
    EXPECT_EQ(ORVAGetFSType(nullptr, 0), -1);

    // The working directory answers for a NULL or missing path.
    ASSERT_EQ(chdir("/volume1"), 0);
    // With 1 as second argument the answer comes from the working directory, here a tmpfs. Back in
    // the root the same fallback ends at the overlay, whose type is unknown, hence the -1 at the
    // end.
    EXPECT_EQ(ORVAGetFSType(nullptr, 1), 2);
    EXPECT_EQ(ORVAGetFSType("/nosuch", 1), 2);
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(ORVAGetFSType("/nosuch", 1), -1);
}

TEST(FSAvailSize, FreeBytes)
{
    MountTmpfs("/volume1", 0, "size=4m");
    EXPECT_EQ(ORVAGetFSAvailSize("/volume1"), 4 * kMiB);
    WriteFile("/volume1/f", std::string(8192, 'x'));
    // The path may be a file inside the mount. Its 8192 bytes fill whole 4096-byte pages, so
    // exactly that much is gone: 4194304 - 8192 = 4186112.
    EXPECT_EQ(ORVAGetFSAvailSize("/volume1/f"), 4 * kMiB - 8192);
    EXPECT_EQ(ORVAGetFSAvailSize("/volume1/nosuch"), 0u);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAGetFSAvailSize(nullptr), 0u);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_fs_avail_size(<digits>)bad parameter"));
}

TEST(FSExtType, Superblocks)
{
    // 0x2C6 includes 0x40, the extents feature of ext4, which 0x2 lacks. /tmp/none sets 0x40 as
    // well, but its magic has the two bytes swapped, so the features must not count.
    MakeSuperblock("/tmp/ext4", 0xEF53, 0x2C6);
    MakeSuperblock("/tmp/ext3", 0xEF53, 0x2);
    MakeSuperblock("/tmp/none", 0x53EF, 0x40);
    EXPECT_EQ(ORVAGetExtType("/tmp/ext4"), 3);
    EXPECT_EQ(ORVAGetExtType("/tmp/ext3"), 2);
    EXPECT_EQ(ORVAGetExtType("/tmp/none"), -1);

    // Real file systems.
    MakeExtImage("/tmp/real4.img", 8 * kMiB, true);
    MakeExtImage("/tmp/real3.img", 8 * kMiB, false);
    EXPECT_EQ(ORVAGetExtType("/tmp/real4.img"), 3);
    EXPECT_EQ(ORVAGetExtType("/tmp/real3.img"), 2);
}

TEST(FSExtType, Failures)
{
    // 1100 bytes reach past the magic at byte 1080 but end before the feature word at byte 1120,
    // so the superblock cannot be read in full.
    WriteFile("/tmp/short", std::string(1100, 'x'));
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAGetExtType("/tmp/nosuch"), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_ext_type:<digits> open failed: [/tmp/nosuch], msg:No such file or "
                                "directory"));
    EXPECT_EQ(ORVAGetExtType("/tmp/short"), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_ext_type:<digits> read failed, msg:<any>"));
    EXPECT_EQ(ORVAGetExtType(nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_ext_type:<digits> bad parameter"));
    EXPECT_EQ(ORVAGetExtTypeByVolPath(nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_ext_type_by_vol_path:<digits> bad parameter"));
}

TEST(FSExtType, ByVolumePath)
{
    MakeExtImage("/tmp/ext4.img", 8 * kMiB);
    std::string loop = LoopAttach("/tmp/ext4.img");
    MountDevice(loop, "/volume1", "ext4");
    MkdirP("/volume1/share/dir");
    // The folder is first traced to the device of its volume, whose superblock is then read. A
    // device path, as in the next call, needs no volume.
    EXPECT_EQ(ORVAGetExtTypeByVolPath("/volume1/share/dir"), 3);
    EXPECT_EQ(ORVAGetExtTypeByVolPath(loop.c_str()), 3);
    EXPECT_EQ(ORVAGetExtTypeByVolPath("/tmp"), -1);  // on no volume
}

TEST(FSRs2Fs, Magic)
{
    std::string sector(512, '\0');
    MakeImage("/dev/sdb", 128 * 1024);
    // Sector 128 starts at 128 * 512 = 65536, and the magic stands 52 bytes into it. The image for
    // sdc differs in the last letter only, so the whole magic has to be compared.
    WriteAt("/dev/sdb", 65536 + 52, "OrVaRs2Fs");
    MakeImage("/dev/sdc", 128 * 1024);
    WriteAt("/dev/sdc", 65536 + 52, "OrVaRs2Fx");
    MakeImage("/dev/sdd", 65536);  // too short for sector 128
    EXPECT_EQ(ORVAFSIsRs2Fs("/dev/sdb"), 1);
    // A bare device name is looked up under /dev.
    EXPECT_EQ(ORVAFSIsRs2Fs("sdb"), 1);
    EXPECT_EQ(ORVAFSIsRs2Fs("/dev/sdc"), 0);
    EXPECT_EQ(ORVAFSIsRs2Fs("/dev/sdd"), 0);
    // The answer is 0 for a device that cannot be opened, for one that is too short and for null
    // alike; no failure shows as -1.
    EXPECT_EQ(ORVAFSIsRs2Fs("/dev/nosuch"), 0);
    EXPECT_EQ(ORVAFSIsRs2Fs(nullptr), 0);
}

TEST(FSVolPathToDevPath, FindsTheVolumeHoldingThePath)
{
    // tmpfs takes any source name: it stands for the device.
    MkdirP("/volume1");
    MkdirP("/volume10");
    // /volume1 is mounted first and its name is a textual prefix of /volume10, so a plain prefix
    // search would give /dev/md1 for paths on /volume10.
    ASSERT_EQ(mount("/dev/md1", "/volume1", "tmpfs", 0, nullptr), 0);
    ASSERT_EQ(mount("/dev/md10", "/volume10", "tmpfs", 0, nullptr), 0);
    MkdirP("/volume10/share");
    ASSERT_EQ(symlink("/volume10/share", "/tmp/link"), 0);

    struct Case {
        const char *szPath;
        const char *szDev;
    } const cases[] = {
        {"/volume1", "/dev/md1"},
        {"/volume10/share", "/dev/md10"},  // not the first volume, listed before it
        {"/volume10/", "/dev/md10"},
        {"/tmp/link", "/dev/md10"},        // resolved first
        {"/dev/sdb3", "/dev/sdb3"},        // device paths as they are
    };
    for (const Case &c : cases) {
        char szDev[64] = "";
        EXPECT_EQ(ORVAFSVolPathToDevPath(c.szPath, szDev, sizeof(szDev)), 0) << c.szPath;
        EXPECT_STREQ(szDev, c.szDev) << c.szPath;
    }
    char szDev[64];
    EXPECT_EQ(ORVAFSVolPathToDevPath("/tmp", szDev, sizeof(szDev)), -1);
    OLIBCErrSet(0);
    // The path is resolved before the volume is looked up, so a missing entry fails even though
    // /volume1 itself is mounted.
    EXPECT_EQ(ORVAFSVolPathToDevPath("/volume1/nosuch", szDev, sizeof(szDev)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2A00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSVolPathToDevPath("/volume10", szDev, 9), -1);  // "/dev/md10" needs 10
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSVolPathToDevPath(nullptr, szDev, sizeof(szDev)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    // A size of 0 counts as a bad parameter, with the same code as a null path, and not as a
    // buffer that is too small.
    EXPECT_EQ(ORVAFSVolPathToDevPath("/volume1", szDev, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FSVolPathToDevPath, SkipsTheUnionRoot)
{
    // The folder has to exist although the mount table is faked, because the path is resolved on
    // the real file system. Taking the first row for /volume3 would return "none" as the device.
    MkdirP("/volume3/share");
    FakeProcMounts("none /volume3 aufs rw 0 0\n"
                   "/dev/vg1/volume_3 /volume3 ext4 rw,relatime 0 0\n");
    char szDev[64] = "";
    EXPECT_EQ(ORVAFSVolPathToDevPath("/volume3/share", szDev, sizeof(szDev)), 0);
    EXPECT_STREQ(szDev, "/dev/vg1/volume_3");
}
