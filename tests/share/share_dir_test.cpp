// The share folder helpers: preparing a destination, moving aside into
// "@tmp", removing a tree, and the path rules that keep them on a volume.
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "orva/error.h"
#include "orva/share.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using orvatest::FileExists;
using orvatest::MkdirP;
using orvatest::WriteFile;

namespace {

// A share folder with a file in it, and a file outside every volume that a
// removal gone wrong would take along.
void LayShare(const std::string &strPath)
{
    // The file lies one level down, so a later check on "/sub/f" tells whether the whole tree is
    // intact, and one on "/sub" tells whether the folder was emptied.
    MkdirP(strPath + "/sub");
    WriteFile(strPath + "/sub/f", "data", 0644);
}

}  // namespace

TEST(ShareDir, SetDestFolderKeepsOrEmptiesOrFails)
{
    // The tree is laid before the umask is pinned. With 022 the expected modes below are fixed:
    // 0777 & ~022 is 0755, while 0700 has no bit in 022 and stays 0700.
    LayShare("/volume1/dst");
    umask(022);
    // A second argument of 1 keeps what an existing folder holds; the same call with 0 empties it
    // but still leaves a directory at the path.
    ASSERT_EQ(ORVAShareSetDestFolder("/volume1/dst", 1, 0777), 0);
    EXPECT_TRUE(FileExists("/volume1/dst/sub/f"));

    ASSERT_EQ(ORVAShareSetDestFolder("/volume1/dst", 0, 0777), 0);
    EXPECT_FALSE(FileExists("/volume1/dst/sub"));
    struct stat st;
    ASSERT_EQ(stat("/volume1/dst", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);  // the umask applies

    // A destination that does not exist yet is created, so success does not depend on the folder
    // being there.
    ASSERT_EQ(ORVAShareSetDestFolder("/volume1/new", 0, 0700), 0);
    ASSERT_EQ(stat("/volume1/new", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A regular file is no folder: the mkdir fails.
    WriteFile("/volume1/file", "x", 0644);
    EXPECT_EQ(ORVAShareSetDestFolder("/volume1/file", 0, 0777), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
    EXPECT_TRUE(FileExists("/volume1/file"));

    // Null and the empty string are both refused as bad arguments with 0x0D00, a different code
    // from the 0x3C00 of a mkdir that failed.
    EXPECT_EQ(ORVAShareSetDestFolder(nullptr, 0, 0777), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAShareSetDestFolder("", 0, 0777), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(ShareDir, SetDestFolderEmptiesNothingOutsideAVolume)
{
    LayShare("/volume1/share");
    MkdirP("/etc/keep");
    WriteFile("/etc/keep/f", "x", 0644);
    // The link lies below the volume but its target does not, so a check of the path's text alone
    // would let the emptying reach /etc/keep.
    ASSERT_EQ(symlink("/etc/keep", "/volume1/link"), 0);
    // Each path breaks the rule in its own way: the volume root itself, a climb out through "..",
    // a symbolic link, and a path on no volume.
    for (const char *szPath : {"/volume1", "/volume1/../etc/keep", "/volume1/link", "/etc/keep"}) {
        // Every case expects the same code, so a value left by the case before would pass
        // unnoticed without this reset.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareSetDestFolder(szPath, 0, 0777), -1) << szPath;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << szPath;
    }
    // The return codes alone would not show that the refusal came before any deletion; the
    // surviving files do.
    EXPECT_TRUE(FileExists("/etc/keep/f"));
    EXPECT_TRUE(FileExists("/volume1/share/sub/f"));
}

TEST(ShareDir, SetDestFolderDiskFull)
{
    orvatest::MountTmpfs("/volume1", 0, "size=64k,nr_inodes=3");
    MkdirP("/volume1/a");
    // The inodes are used up by the root, "a" and one more.
    MkdirP("/volume1/b");
    // A folder "c" would need a fourth inode where the mount allows three, so mkdir fails for lack
    // of space although hardly a byte is used. That cause keeps its own code, 0x2900, apart from
    // the 0x3C00 of a file in the way.
    EXPECT_EQ(ORVAShareSetDestFolder("/volume1/c", 0, 0777), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2900u);
}

// A refused path gives 1 and leaves the error at 0, exactly as a finished removal does. The return
// value therefore cannot tell the two apart, and the test looks at the files instead.
TEST(ShareDir, RemoveDirActsBelowAVolumeOnly)
{
    orvatest::MountTmpfs("/volume1");
    LayShare("/volume1/share");
    LayShare("/tmp/other");
    MkdirP("/etc/keep");
    WriteFile("/etc/keep/f", "x", 0644);
    ASSERT_EQ(symlink("/etc/keep", "/volume1/link"), 0);
    WriteFile("/volume1/top", "x", 0644);
    // The survivor is a file that would be lost if the path were acted on; it is null where the
    // path names nothing that could be lost.
    struct Case {
        const char *szPath;
        const char *szSurvivor;
    } const cases[] = {
        {"/etc/keep", "/etc/keep/f"},
        {"/tmp/other", "/tmp/other/sub/f"},
        {"/volume1/missing", nullptr},
        {"/volume1", "/volume1/top"},
        {"/volume1/../etc/keep", "/etc/keep/f"},
        {"/volume1/./share", "/volume1/share/sub/f"},
        {"/volume1//share", "/volume1/share/sub/f"},
        {"/volume1/link", "/etc/keep/f"},
        {"/volume1/share/", "/volume1/share/sub/f"},
    };
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(SHAREIRemoveDir(c.szPath, 0), 1) << c.szPath;
        EXPECT_EQ(OLIBCErrGet(), 0u) << c.szPath;
        if (c.szSurvivor) {
            EXPECT_TRUE(FileExists(c.szSurvivor)) << c.szPath;
        }
    }
    // The link itself must stay as well, not just the file behind it.
    EXPECT_TRUE(FileExists("/volume1/link"));

    EXPECT_EQ(SHAREIRemoveDir("/volume1/share", 1), 1);  // bit 0x1: nothing
    EXPECT_TRUE(FileExists("/volume1/share/sub/f"));
    // The folder's attribute entry lives beside it under "@eaDir". Type 2 has bit 0x1 clear, so
    // the removal runs, and it must take this entry along with the tree.
    WriteFile("/volume1/@eaDir/share/OrvaEAStream", "ea", 0644);
    EXPECT_EQ(SHAREIRemoveDir("/volume1/share", 2), 1);
    EXPECT_FALSE(FileExists("/volume1/share"));
    EXPECT_FALSE(FileExists("/volume1/@eaDir/share"));

    size_t mark = orvatest::SyslogMark();
    EXPECT_EQ(SHAREIRemoveDir(nullptr, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // In two's complement -1 has bit 0x1 set, yet the answer is -1 and not the quiet 1 of that
    // bit. The test for a negative type has to come before the test of the bit.
    EXPECT_EQ(SHAREIRemoveDir("/volume1/x", -1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_i_remove_dir:<digits> Bad arguments; type = [-1], szPath = [/volume1/x]"));
}

TEST(ShareDir, RemoveDirStopsAtAMountBelow)
{
    LayShare("/volume1/share");
    MkdirP("/volume1/share/disk");
    // The mount puts another file system inside the share, and a removal that crossed into it
    // would delete data that is not the share's.
    orvatest::MountTmpfs("/volume1/share/disk");
    WriteFile("/volume1/share/disk/f", "kept", 0644);
    size_t mark = orvatest::SyslogMark();
    OLIBCErrSet(0);
    // The result is 1 even though the folder could not be removed completely. Only the error code
    // and the log line report it, so a caller that needs to know must clear the error first and
    // read it afterwards.
    EXPECT_EQ(SHAREIRemoveDir("/volume1/share", 0), 1);
    EXPECT_EQ(OLIBCErrGet(), 0x0B00u);
    EXPECT_TRUE(FileExists("/volume1/share/disk/f"));
    // What lies on the share's own file system is still removed; the mount does not make the call
    // give up on the rest.
    EXPECT_FALSE(FileExists("/volume1/share/sub"));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_i_remove_dir:<digits> Failed to remove /volume1/share"));
}

TEST(ShareDir, Move2TmpStagesOnTheVolume)
{
    orvatest::MountTmpfs("/volume1");  // a file system whose attribute store is known
    LayShare("/volume1/photo");
    WriteFile("/volume1/@eaDir/photo/OrvaEAStream", "ea", 0644);
    char szMoved[256] = "";
    // The clock is read before the move and again after it, so the time in the new name is held
    // between two bounds and a slow run cannot fail the test.
    const time_t t0 = time(nullptr);
    ASSERT_EQ(ORVAShareMove2Tmp("/volume1/photo", szMoved, sizeof szMoved), 0);
    const std::string strMoved = szMoved;
    // This has to stop the test on a mismatch, because the next line cuts the prefix off by its
    // length. A name such as "/volume1/@tmp/photo.1700000000" leaves 1700000000 as seconds.
    ASSERT_EQ(strMoved.rfind("/volume1/@tmp/photo.", 0), 0u) << strMoved;
    const long t = std::stol(strMoved.substr(strlen("/volume1/@tmp/photo.")));
    EXPECT_GE(t, static_cast<long>(t0));
    EXPECT_LE(t, static_cast<long>(time(nullptr)));
    EXPECT_TRUE(FileExists(strMoved + "/sub/f"));
    EXPECT_FALSE(FileExists("/volume1/photo"));
    // The folder's attributes went along (in either layout of the store).
    const std::string strEa = "/volume1/@tmp/@eaDir/" + strMoved.substr(strlen("/volume1/@tmp/"));
    EXPECT_TRUE(FileExists(strEa + "/OrvaEAStream") || FileExists(strEa + "@OrvaEAStream")) << strEa;
    EXPECT_FALSE(FileExists("/volume1/@eaDir/photo"));
    struct stat st;
    ASSERT_EQ(stat("/volume1/@tmp", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u) << "writable by all, sticky";

    LayShare("/volumeUSB1/usbshare1");
    // "/volumeUSB1/@tmp/" has 17 characters, so 18 bytes hold it and the terminator but nothing of
    // the name. The move is still done and still returns 0, so success does not promise a complete
    // path.
    ASSERT_EQ(ORVAShareMove2Tmp("/volumeUSB1/usbshare1", szMoved, 18), 0);
    EXPECT_STREQ(szMoved, "/volumeUSB1/@tmp/");  // cut to the buffer
    EXPECT_FALSE(FileExists("/volumeUSB1/usbshare1"));
}

// The folder's attribute data moves as a copy-move does: the per-file
// folder's regular files are carried (made 0777 like every copied entry),
// anything else in it is dropped, and the source's entry is gone.
TEST(ShareDir, Move2TmpCarriesAttributesAsAMove)
{
    orvatest::MountTmpfs("/volume1");
    LayShare("/volume1/photo");
    // The three entries are the cases to tell apart: a regular file in the per-file folder, a
    // subfolder in it, and a stream file that stands beside it.
    WriteFile("/volume1/@eaDir/photo/thumb", "t", 0644);
    WriteFile("/volume1/@eaDir/photo/sub/x", "x", 0644);
    WriteFile("/volume1/@eaDir/photo@OrvaEAStream", "ea", 0644);
    char szMoved[256] = "";
    ASSERT_EQ(ORVAShareMove2Tmp("/volume1/photo", szMoved, sizeof szMoved), 0);
    const std::string strEa = "/volume1/@tmp/@eaDir/" + std::string(szMoved).substr(strlen("/volume1/@tmp/"));
    EXPECT_EQ(orvatest::ReadFile(strEa + "/thumb"), "t");
    // The file was written as 0644, so 0777 shows that the mode is set by the move and not
    // preserved.
    EXPECT_EQ(orvatest::FileMode(strEa + "/thumb"), 0777u);
    EXPECT_FALSE(FileExists(strEa + "/sub"));
    EXPECT_EQ(orvatest::ReadFile(strEa + "@OrvaEAStream"), "ea");
    EXPECT_FALSE(FileExists("/volume1/@eaDir/photo"));
    EXPECT_FALSE(FileExists("/volume1/@eaDir/photo@OrvaEAStream"));
}

TEST(ShareDir, Move2TmpRefusals)
{
    LayShare("/volume1/share");
    ASSERT_EQ(symlink("/volume1/share", "/volume1/link"), 0);
    char szMoved[256];
    struct Case {
        const char *szPath;
        int cb;
        uint32_t err;
    } const cases[] = {
        {"/etc", 256, 0x9A00},          {"/tmp/x", 256, 0x9A00},       {"/volume1", 256, 0x0D00},
        {"/volume1/../etc", 256, 0x0D00}, {"/volume1/link", 256, 0x0D00}, {"/volume1/share", -1, 0x0D00},
        {"/volume1/missing", 256, 0x3A00},
    };
    // The codes separate the causes: 0x9A00 for a path on no volume, 0x0D00 for a volume path that
    // may not be moved or a negative size, and 0x3A00 for a folder that is missing.
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareMove2Tmp(c.szPath, szMoved, c.cb), -1) << c.szPath;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szPath;
    }
    EXPECT_EQ(ORVAShareMove2Tmp(nullptr, szMoved, 10), -1);
    EXPECT_EQ(ORVAShareMove2Tmp("/volume1/share", nullptr, 10), -1);
    // One refused call named this very share with a bad size and another with a null buffer, so
    // the arguments must be checked before anything is moved.
    EXPECT_TRUE(FileExists("/volume1/share/sub/f"));
}

TEST(ShareDir, Move2TmpReadOnlyVolume)
{
    orvatest::MountTmpfs("/volume2");
    // The share has to be laid while the volume is still writable; the remount then turns the same
    // mount read-only with its content in place.
    LayShare("/volume2/share");
    ASSERT_EQ(mount(nullptr, "/volume2", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    char szMoved[256];
    EXPECT_EQ(ORVAShareMove2Tmp("/volume2/share", szMoved, sizeof szMoved), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8400u);
}
