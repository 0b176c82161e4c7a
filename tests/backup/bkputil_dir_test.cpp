// Work folders: making, removing without following links, the per-process
// work directory, and counting files and bytes.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bkpwork_fixture.h"
#include "sandbox/disk_harness.h"
#include "sandbox/planted_harness.h"

using namespace bkpworktest;

// Runs the work-folder helpers on real directories, links, FIFOs, device nodes and mounts, then
// checks return codes, what is left on disk and the log text. The tests build their trees with
// absolute paths under /tmp. The failure tests take a log mark before the call, so that only later
// messages can satisfy the search. The counting tests share one tree builder, and a global vector
// collects the folders that the progress callback is given.
TEST(BkpPrepareDir, MakesParentsUnderTheUmask)
{
    // The two masks leave different modes: 0777 & ~022 is 0755 and 0777 & ~077 is 0700. The root
    // is named after the mask in decimal (/tmp/p18 and /tmp/p63), so the second round starts
    // without folders from the first.
    for (mode_t mask : {022, 077}) {
        SCOPED_TRACE(mask);
        const std::string root = "/tmp/p" + std::to_string(mask);
        // The umask belongs to the whole process, so it is put back before the first assertion can
        // leave the test.
        mode_t old = umask(mask);
        int rc = ORVABkpPrepareDir((root + "/a/b").c_str());
        umask(old);
        ASSERT_EQ(rc, 0);
        for (const std::string &dir : {root, root + "/a", root + "/a/b"}) {
            EXPECT_EQ(FileMode(dir), 0777u & ~mask) << dir;
        }
        EXPECT_EQ(ORVABkpPrepareDir((root + "/a/b").c_str()), 0);  // there already
    }
}

TEST(BkpPrepareDir, OnlyARealDirectoryCounts)
{
    MkdirP("/tmp/real");
    ASSERT_EQ(symlink("/tmp/real", "/tmp/link"), 0);
    WriteFile("/tmp/file", "x");
    // One mark serves the whole test; each message searched for names its own path, so earlier
    // calls cannot satisfy a later check.
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpPrepareDir("/tmp/link"), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_prepare_dir:<digits> [/tmp/link] is not directory"));
    EXPECT_EQ(ORVABkpPrepareDir("/tmp/file"), -1);
    EXPECT_EQ(ORVABkpPrepareDir("/tmp/file/sub"), -1);  // ENOTDIR: not a missing path
    MkdirP("/tmp/rom");
    // The mount point exists but nothing can be made in it. The missing parent /tmp/rom/a fails
    // first, and the requested folder is then reported as well, so both messages are expected.
    MountTmpfs("/tmp/rom", MS_RDONLY);
    EXPECT_EQ(ORVABkpPrepareDir("/tmp/rom/a/b"), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_prepare_dir:<digits> mkdir [/tmp/rom/a] fail"));
    EXPECT_TRUE(SyslogHas(mark, "bkputil_prepare_dir:<digits> mkdir [/tmp/rom/a/b] fail"));
    EXPECT_EQ(ORVABkpPrepareDir(nullptr), -1);
}

TEST(BkpRemoveDir, LinksGoTheirTargetsStay)
{
    MkdirP("/tmp/outside");
    WriteFile("/tmp/outside/keep", "keep\n");
    MkdirP("/tmp/t/sub/deeper");
    WriteFile("/tmp/t/f", "1");
    WriteFile("/tmp/t/sub/deeper/g", "2");
    // Both links lead out of the tree. A walk that followed them would delete /tmp/outside/keep,
    // which is why that file is read back after the removal.
    ASSERT_EQ(symlink("/tmp/outside", "/tmp/t/sub/dirlink"), 0);
    ASSERT_EQ(symlink("/tmp/outside/keep", "/tmp/t/filelink"), 0);
    ASSERT_EQ(mkfifo("/tmp/t/fifo", 0600), 0);
    EXPECT_EQ(ORVABkpRemoveDir("/tmp/t"), 0);
    EXPECT_FALSE(FileExists("/tmp/t"));
    EXPECT_EQ(ReadFile("/tmp/outside/keep"), "keep\n");

    // A link given itself goes as a link.
    ASSERT_EQ(symlink("/tmp/outside", "/tmp/l"), 0);
    EXPECT_EQ(ORVABkpRemoveDir("/tmp/l"), 0);
    EXPECT_EQ(ReadFile("/tmp/outside/keep"), "keep\n");
    // A path that does not exist counts as removed and gives 0, while a null path is an error.
    EXPECT_EQ(ORVABkpRemoveDir("/tmp/missing"), 0);
    EXPECT_EQ(ORVABkpRemoveDir(nullptr), -1);
}

TEST(BkpRemoveDir, PathsBeyond4096Bytes)
{
    MkdirP("/tmp/deep");
    int fd = open("/tmp/deep", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'd');
    // Each level adds 200 characters and a slash, so 30 levels make 6030 bytes. A single path
    // string of that length is beyond what the kernel accepts, hence the steps relative to an open
    // descriptor.
    for (int i = 0; i < 30; i++) {  // about 6000 bytes of path
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int fdSub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        // Just the newest level stays open. Should openat fail, fd becomes -1 and the relative
        // open of "file" below fails its assertion.
        close(fd);
        fd = fdSub;
        int fdFile = openat(fd, "file", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fdFile, 0);
        close(fdFile);
    }
    close(fd);
    EXPECT_EQ(ORVABkpRemoveDir("/tmp/deep"), 0);
    EXPECT_FALSE(FileExists("/tmp/deep"));
}

// Deeper than a daemon's open-file limit, one descriptor per level would
// run out.
TEST(BkpRemoveDir, TreeDeeperThanTheOpenFileLimit)
{
    // 1500 levels against a limit of 1024 descriptors: a walk that kept each parent open would
    // fail before reaching the bottom.
    PlantDeepChain("/tmp/deep", 1500);
    EXPECT_EQ(WithFileLimit(1024, [] { return ORVABkpRemoveDir("/tmp/deep"); }), 0);
    EXPECT_FALSE(FileExists("/tmp/deep"));
}

TEST(BkpRemoveDir, ReadOnlyEntryStopsTheWalk)
{
    MkdirP("/tmp/t/a/ro");
    // The tmpfs is mounted writable first, because x has to be written before the remount makes it
    // read-only.
    ASSERT_EQ(mount("tmpfs", "/tmp/t/a/ro", "tmpfs", 0, ""), 0);
    WriteFile("/tmp/t/a/ro/x", "x");
    ASSERT_EQ(mount(nullptr, "/tmp/t/a/ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpRemoveDir("/tmp/t"), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_remove_dir:<digits> unlink /tmp/t/a/ro/x failed."));
    EXPECT_TRUE(FileExists("/tmp/t/a/ro/x"));
    // The parent folder is still there: the failure below it makes the whole removal return -1.
    EXPECT_TRUE(FileExists("/tmp/t/a"));
    // A file given itself that cannot be unlinked is a failure too.
    EXPECT_EQ(ORVABkpRemoveDir("/tmp/t/a/ro/x"), -1);
    EXPECT_TRUE(FileExists("/tmp/t/a/ro/x"));
    umount("/tmp/t/a/ro");
}

TEST(BkpWorkDir, MadeAndRemoved)
{
    // The common parent must be absent at the start, so that the test also shows it being made
    // along with the per-process folder.
    ASSERT_FALSE(FileExists("/tmp/backup"));
    char *szDir = ORVABkpCreateWorkDir();
    ASSERT_NE(szDir, nullptr);
    const std::string dir = "/tmp/backup/" + SelfPid();
    // One side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(szDir, dir);
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    WriteFile(dir + "/part", "x");
    EXPECT_EQ(ORVABkpRemoveWorkDir(szDir), 0);  // frees it (LSan)
    EXPECT_FALSE(FileExists(dir));
    // Removal takes away the folder named after the pid, with the file in it, but leaves the
    // common parent.
    EXPECT_TRUE(FileExists("/tmp/backup"));
    EXPECT_EQ(ORVABkpRemoveWorkDir(nullptr), -1);

    // A file in the way: no work directory.
    WriteFile(dir, "x");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpCreateWorkDir(), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_create_work_dir:<digits> ORVABkpPrepareDir() " + dir + " failed."));
}

namespace {

// Regular files 3 + 5 + 7 bytes; a link to a file and one to a folder
// outside holding more, a FIFO and a device node, none counted.
void CountTree()
{
    MkdirP("/tmp/c/sub/deeper");
    MkdirP("/tmp/out");
    // The size is chosen to show up: following the file link would turn the expected 15 bytes into
    // 1015.
    WriteFile("/tmp/out/big", std::string(1000, 'b'));
    WriteFile("/tmp/c/a", "aaa");
    WriteFile("/tmp/c/sub/b", "bbbbb");
    WriteFile("/tmp/c/sub/deeper/c", "ccccccc");
    ASSERT_EQ(symlink("/tmp/out/big", "/tmp/c/filelink"), 0);
    ASSERT_EQ(symlink("/tmp/out", "/tmp/c/sub/dirlink"), 0);
    ASSERT_EQ(mkfifo("/tmp/c/fifo", 0600), 0);
    MakeBlockNode("/tmp/c/sub/dev", kUnregisteredMajor, 0);
}

// The callback has no parameter for the caller's own data, so the visited folders are collected
// here. It must be cleared before a counted run.
std::vector<std::string> g_progress;

// Returning 0 lets the count go on.
int Record(const char *szDir, uint64_t *, uint64_t *)
{
    g_progress.emplace_back(szDir);
    return 0;
}

// A value other than 0 ends the count, and the caller then gets -1.
int Stop(const char *, uint64_t *, uint64_t *)
{
    return 1;
}

}  // namespace

TEST(BkpFileNumberAndSize, CountsRegularFilesAndAdds)
{
    CountTree();
    uint64_t cFiles = 0;
    uint64_t cbBytes = 0;
    g_progress.clear();
    ASSERT_EQ(ORVABkpGetFileNumberAndSize("/tmp/c", &cFiles, &cbBytes, Record), 0);
    EXPECT_EQ(cFiles, 3u);
    EXPECT_EQ(cbBytes, 15u);
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(g_progress.begin(), g_progress.end());
    EXPECT_EQ(g_progress, (std::vector<std::string>{"/tmp/c", "/tmp/c/sub", "/tmp/c/sub/deeper"}));
    // The counters are added to and not reset: 3 + 3 files and 15 + 15 bytes. A null callback is
    // accepted.
    ASSERT_EQ(ORVABkpGetFileNumberAndSize("/tmp/c", &cFiles, &cbBytes, nullptr), 0);
    EXPECT_EQ(cFiles, 6u);
    EXPECT_EQ(cbBytes, 30u);

    EXPECT_EQ(ORVABkpGetFileNumberAndSize("/tmp/c", &cFiles, &cbBytes, Stop), -1);
    // The callback refused before any file was added, so the count is still 6.
    EXPECT_EQ(cFiles, 6u);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpGetFileNumberAndSize("/tmp/none", &cFiles, &cbBytes, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_get_file_number_and_size:<digits> Open dir failed. [/tmp/none]"));
    EXPECT_EQ(ORVABkpGetFileNumberAndSize(nullptr, &cFiles, &cbBytes, nullptr), -1);
}

TEST(BkpFileNumberAndSize, UnreadableSubdirectoryFails)
{
    CountTree();
    MkdirP("/tmp/c/sub/closed");
    WriteFile("/tmp/c/sub/closed/x", "x");
    ASSERT_EQ(chmod("/tmp/c/sub/closed", 0700), 0);
    size_t mark = SyslogMark();
    // Root passes permission checks on directories, so the count has to run under another user. A
    // child does it, since the parent could not take its own privileges back.
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is no longer root, setgid would be refused.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        uint64_t cFiles = 0;
        uint64_t cbBytes = 0;
        // The result travels in the exit status: 0 for the expected failure, 1 for any other
        // result, 2 if the ids could not be changed. _exit skips the exit handlers inherited from
        // the test process.
        _exit(ORVABkpGetFileNumberAndSize("/tmp/c", &cFiles, &cbBytes, nullptr) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_get_file_number_and_size:<digits> Open dir failed. [/tmp/c/sub/closed]"));
    // The failure is logged twice, once where the folder cannot be opened and once by the level
    // above that passes it on.
    EXPECT_TRUE(SyslogHas(
        mark, "bkputil_get_file_number_and_size:<digits> ORVABkpGetFileNumberAndSize() failed, /tmp/c/sub/closed."));
}
