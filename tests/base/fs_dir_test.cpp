// Directory trees: measuring and making them.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/base.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Uses lstat, so a link at the path is reported as a link and not as what it points to. A failed
// EXPECT does not stop the test, so the struct is cleared first and callers then compare zeros,
// not leftover stack bytes.
struct stat Stat(const std::string &path)
{
    struct stat st;
    memset(&st, 0, sizeof(st));
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

TEST(FSFullDirSize, RegularFilesBelowWithoutHiddenOrLinked)
{
    WriteFile("/data/a", std::string(10, 'a'));
    WriteFile("/data/b", std::string(20, 'b'));
    WriteFile("/data/.hidden", std::string(100, 'h'));
    WriteFile("/data/sub/c", std::string(5, 'c'));
    WriteFile("/data/sub/deeper/d", std::string(3, 'd'));
    WriteFile("/data/.dir/e", std::string(7, 'e'));
    WriteFile("/outside/big", std::string(1000, 'o'));
    ASSERT_EQ(symlink("/data", "/data/sub/up"), 0);          // an ancestor
    ASSERT_EQ(symlink("/outside/big", "/data/big"), 0);       // a file outside
    ASSERT_EQ(symlink("/outside", "/data/outdir"), 0);        // a directory outside
    // A FIFO has no size to add, and a walk that opened it for reading would hang until a writer
    // came.
    ASSERT_EQ(mkfifo("/data/fifo", 0644), 0);

    // The working directory is shared by the whole process, so it is noted here and must be the
    // same after the measuring.
    char szCwd[256];
    ASSERT_NE(getcwd(szCwd, sizeof(szCwd)), nullptr);
    // 10 + 20 + 5 + 3 = 38. The hidden file (100), the file in the hidden folder (7) and the
    // linked one (1000) are left out; from "/data/sub" only 5 + 3 = 8 remain.
    EXPECT_EQ(ORVAGetFullDirSize("/data"), 38u);
    EXPECT_EQ(ORVAGetFullDirSize("/data/sub"), 8u);
    char szAfter[256];
    ASSERT_NE(getcwd(szAfter, sizeof(szAfter)), nullptr);
    EXPECT_STREQ(szAfter, szCwd);
}

TEST(FSFullDirSize, Failures)
{
    WriteFile("/data/file", "x");
    struct Case {
        const char *szPath;
        uint32_t code;
    } const cases[] = {{nullptr, 0x0D00}, {"", 0x0D00}, {"/nosuch", 0xBE00}, {"/data/file", 0xBE00}};
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        // A return of 0 could also be read as a size, so the code is what marks the failure. A
        // null or empty path gives 0x0D00; a missing path or a plain file gives 0xBE00.
        EXPECT_EQ(ORVAGetFullDirSize(c.szPath), 0u);
        EXPECT_EQ(OLIBCErrGet(), c.code) << (c.szPath ? c.szPath : "null");
    }
}

TEST(FSMkdirP, MakesTheMissingDirectoriesWithModeAndOwner)
{
    MkdirP("/volume1", 0711);
    // This mask would cut 0770 to 0750. The folders below must still have 0770, so a mode that is
    // given counts in full.
    mode_t oldMask = umask(022);
    const char *szPath = "/volume1/a/b/c/";
    const char *szEnd = nullptr;
    ASSERT_EQ(ORVAFSMkdirP(szPath, &szEnd, 0, 1024, 100, 0770), 0);
    // On success the end pointer stands at the end of the whole path, trailing slash included.
    EXPECT_EQ(szEnd, szPath + strlen(szPath));
    EXPECT_EQ(umask(oldMask), 022u);  // left as it was
    for (const char *szDir : {"/volume1/a", "/volume1/a/b", "/volume1/a/b/c"}) {
        struct stat st = Stat(szDir);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << szDir;
        EXPECT_EQ(st.st_mode & 07777, 0770u) << szDir;
        EXPECT_EQ(st.st_uid, 1024u) << szDir;
        EXPECT_EQ(st.st_gid, 100u) << szDir;
    }
    // Directories that were there are left alone.
    EXPECT_EQ(Stat("/volume1").st_mode & 07777, 0711u);
    EXPECT_EQ(Stat("/volume1").st_uid, 0u);
}

TEST(FSMkdirP, DefaultsAndTheMissingId)
{
    mode_t oldMask = umask(027);
    // With -1 as the mode the caller's mask decides: 0777 without 027 is 0750. The doubled slash
    // counts as one.
    EXPECT_EQ(ORVAFSMkdirP("/x//y", nullptr, 0, -1, -1, -1), 0);
    EXPECT_EQ(Stat("/x/y").st_mode & 07777, 0750u);
    EXPECT_EQ(Stat("/x/y").st_uid, 0u);
    // Only the owner given: the group is the caller's.
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(ORVAFSMkdirP("relative/dir", nullptr, 0, 1024, static_cast<gid_t>(-1), 0755), 0);
    EXPECT_EQ(Stat("relative/dir").st_uid, 1024u);
    EXPECT_EQ(Stat("relative/dir").st_gid, getegid());
    umask(oldMask);
}

TEST(FSMkdirP, NonDirectoryInTheWay)
{
    WriteFile("/v/last", "file");
    WriteFile("/v/mid", "file");

    const char *szPath = "/v/last";
    const char *szEnd = nullptr;
    errno = 0;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSMkdirP(szPath, &szEnd, 0, -1, -1, 0755), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(OLIBCErrGet(), 0x0800u);
    EXPECT_EQ(szEnd, szPath + 7);

    szPath = "/v/mid/sub/deeper";
    errno = 0;
    // A file in the middle of the path gives ENOTDIR and 0xA100, a file at its end EEXIST and
    // 0x0800, so a caller can tell the two apart.
    EXPECT_EQ(ORVAFSMkdirP(szPath, &szEnd, 0, -1, -1, 0755), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(OLIBCErrGet(), 0xA100u);
    EXPECT_EQ(szEnd, szPath + 6);  // the end of "/v/mid"
    EXPECT_EQ(ReadFile("/v/mid"), "file");

    // With the replace flag the files give way.
    EXPECT_EQ(ORVAFSMkdirP("/v/last", nullptr, 1, -1, -1, 0755), 0);
    EXPECT_TRUE(S_ISDIR(Stat("/v/last").st_mode));
    EXPECT_EQ(ORVAFSMkdirP("/v/mid/sub/deeper", nullptr, 1, -1, -1, 0755), 0);
    EXPECT_TRUE(S_ISDIR(Stat("/v/mid/sub/deeper").st_mode));
}

TEST(FSMkdirP, Failures)
{
    MountTmpfs("/volume2", MS_RDONLY);
    const char *szPath = "/volume2/a/b";
    const char *szEnd = nullptr;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSMkdirP(szPath, &szEnd, 0, -1, -1, 0755), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
    // "/volume2/a" is 10 characters long: the pointer stops after the first folder that could not
    // be made.
    EXPECT_EQ(szEnd, szPath + 10);

    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSMkdirP(nullptr, nullptr, 0, -1, -1, -1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "fs_mkdir_p:<digits> Invaild Argument (((void *)0) != szPath)=[0]"));
    // Null and empty paths share the code 0x0D00 but fail separate checks, each with its own log
    // text.
    EXPECT_EQ(ORVAFSMkdirP("", nullptr, 0, -1, -1, -1), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_mkdir_p:<digits> Invaild Argument (0 != *szPath)=[0]"));
}

TEST(FSMkfsStatus, ReadsTheFormatProgress)
{
    WriteFile("/tmp/mkfs.progress.vg1.volume_1", "1234/56789\n");
    uint64_t ullDone = 0, ullTotal = 0;
    // The progress file is named after the device without "/dev/", the remaining slash turned into
    // a dot. A bare name such as "md2" below works too.
    ASSERT_EQ(ORVAFSMkfsStatusGet("/dev/vg1/volume_1", &ullDone, &ullTotal), 0);
    EXPECT_EQ(ullDone, 1234u);
    EXPECT_EQ(ullTotal, 56789u);
    // Both numbers are above 4294967295, so they come back right only if they are read as 64-bit
    // values.
    WriteFile("/tmp/mkfs.progress.md2", "5000000000/9000000000");
    ASSERT_EQ(ORVAFSMkfsStatusGet("md2", &ullDone, &ullTotal), 0);
    EXPECT_EQ(ullDone, 5000000000u);
    EXPECT_EQ(ullTotal, 9000000000u);
}

TEST(FSMkfsStatus, Failures)
{
    uint64_t ullDone = 0, ullTotal = 0;
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSMkfsStatusGet("/dev/md3", &ullDone, &ullTotal), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0700u);
    EXPECT_TRUE(SyslogHas(mark, "fs_mkfs_status_get:<digits> Failed to open file: /tmp/mkfs.progress.md3 , errno "
                                ": No such file or directory"));

    // One number without the "/" and a total is not accepted as progress. The log quotes the line
    // without its newline.
    WriteFile("/tmp/mkfs.progress.md3", "1234\n");
    mark = SyslogMark();
    EXPECT_EQ(ORVAFSMkfsStatusGet("/dev/md3", &ullDone, &ullTotal), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
    EXPECT_TRUE(SyslogHas(mark, "fs_mkfs_status_get:<digits> Failed to sscanf '1234' from file: "
                                "/tmp/mkfs.progress.md3 , errno : <any>"));

    // On Linux a folder can be opened for reading with fopen and fails only at the read, so this
    // takes a different path from the missing file above.
    MkdirP("/tmp/mkfs.progress.md4");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSMkfsStatusGet("/dev/md4", &ullDone, &ullTotal), -1);

    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSMkfsStatusGet(nullptr, &ullDone, &ullTotal), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The code is cleared again because both calls expect the same one; otherwise the second check
    // could pass on what the first call left.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSMkfsStatusGet("/dev/md3", &ullDone, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
