/*
 * Checks single-file copies and moves by running ORVACopyFile against two mounted volumes and then
 * looking at the disk. Each test starts with the fixture mounting the volumes and emptying the
 * shared record behind Calls(), which the callbacks from RecordingOpts fill with progress and
 * errors. A test plants files, and in some cases faults, makes the call, then compares the return
 * value, the code from OLIBCErrGet, the destination and the source. The process has to be root,
 * since the expected owners depend on it and one test drops to another user in a child. Planted
 * faults last until FaultClearAll, so each is cleared before the next copy that should not meet
 * it.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Uses lstat, so a link planted at the path is reported as itself and not as its target. The
// struct is zeroed first, so after a failed call the callers compare zeros and not stray stack
// bytes. The failure is an EXPECT because a gtest ASSERT cannot be used in a function that returns
// a value.
struct stat Lstat(const std::string &path)
{
    struct stat st;
    memset(&st, 0, sizeof(st));
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

class CopyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        TwoVolumes();
        // The record outlives a single test, so without this reset the counts checked below would
        // include calls from earlier tests.
        Calls() = Seen();
    }
};

}  // namespace

// The size is chosen to end in a short pass: 3 * 1048576 + 17 = 3145745 bytes make three full
// passes and one of 17, hence four progress calls.
TEST_F(CopyFile, CopiesBytesModeTimesAndGivesRootsCopyTheDefaultOwner)
{
    const std::string data = Bytes(3 * 1048576 + 17);
    WriteFile("/volume1/a.bin", data, 06755, 1000, 1000);
    // utimensat takes the access time first and the modification time second; the two differ so
    // that a copy that swapped them would be caught.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/volume1/a.bin", times, 0), 0);

    ORVACOPYOPT opt = RecordingOpts();
    ASSERT_EQ(ORVACopyFile("/volume1/a.bin", "/volume2/a.bin", &opt), 0);
    struct stat st = Lstat("/volume2/a.bin");  // before a read moves the access time
    EXPECT_EQ(ReadFile("/volume2/a.bin"), data);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "only the 0777 bits: a root-made copy is never set-id";
    EXPECT_EQ(st.st_mtime, 1200000000);
    EXPECT_EQ(st.st_atime, 1000000000);
    EXPECT_EQ(st.st_uid, 1024u);
    EXPECT_EQ(st.st_gid, 100u);
    // Passes of at most 1 MiB, the running total after each.
    ASSERT_EQ(Calls().progress.size(), 4u);
    EXPECT_EQ(Calls().progress[0], std::make_pair(uint64_t{1048576}, uint64_t{1048576}));
    // Each pair is the bytes of this pass, then the total so far: the last one is 17 and 3145745.
    EXPECT_EQ(Calls().progress[3], std::make_pair(uint64_t{17}, uint64_t{data.size()}));
    EXPECT_EQ(Lstat("/volume1/a.bin").st_mode & 07777, 06755u);
}

// The source's owner 1000:1001 differs from both sets of defaults, so each result shows which rule
// chose it: 1024:100 without options, 1500:1600 from the options, 1000:1001 when kept.
TEST_F(CopyFile, Owners)
{
    WriteFile("/volume1/f", "x", 0640, 1000, 1001);
    // Without options, with options and defaults, kept, on FAT none.
    ASSERT_EQ(ORVACopyFile("/volume1/f", "/volume2/none", nullptr), 0);
    ORVACOPYOPT opt = Opts();
    opt.uidDefault = 1500;
    opt.gidDefault = 1600;
    ASSERT_EQ(ORVACopyFile("/volume1/f", "/volume2/defaults", &opt), 0);
    // The defaults of 1500 and 1600 are still set in the same options here, so this also shows
    // that fKeepOwner wins over them.
    opt.fKeepOwner = 1;
    ASSERT_EQ(ORVACopyFile("/volume1/f", "/volume2/kept", &opt), 0);
    EXPECT_EQ(Lstat("/volume2/none").st_uid, 1024u);
    EXPECT_EQ(Lstat("/volume2/none").st_gid, 100u);
    EXPECT_EQ(Lstat("/volume2/defaults").st_uid, 1500u);
    EXPECT_EQ(Lstat("/volume2/defaults").st_gid, 1600u);
    EXPECT_EQ(Lstat("/volume2/kept").st_uid, 1000u);
    EXPECT_EQ(Lstat("/volume2/kept").st_gid, 1001u);

    // A copy made by another user stays that user's.
    ASSERT_EQ(chmod("/volume2", 0777), 0);
    WriteFile("/volume1/g", "y", 0644, 1000, 1000);
    // The change of user cannot be undone, so it happens in a child and the test process stays
    // root for the later checks.
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: after setuid the process is no longer root and could not change
        // its group.
        if (setgid(1000) != 0 || setuid(1000) != 0) {
            _exit(2);
        }
        // _exit keeps the child from running the parent's gtest and exit handlers. Exit code 1
        // means the copy failed, 2 that the change of user failed; in the raw status printed below
        // these show as 256 and 512.
        _exit(ORVACopyFile("/volume1/g", "/volume2/child", nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Lstat("/volume2/child").st_uid, 1000u);
    EXPECT_EQ(ReadFile("/volume2/child"), "y");
}

// Skipping an existing destination counts as success, so a return of 0 does not prove that
// anything was copied. For a move this means the source must not be removed on the strength of
// that 0.
TEST_F(CopyFile, ExistingDestinationWithoutOverwriteIsLeftAlone)
{
    WriteFile("/volume1/f", "new");
    WriteFile("/volume2/f", "old", 0600, 7, 7);
    for (int fMove : {0, 1}) {
        ORVACOPYOPT opt = Opts();
        opt.fMove = fMove;
        EXPECT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", &opt), 0);
        EXPECT_EQ(ReadFile("/volume2/f"), "old");
        EXPECT_EQ(Lstat("/volume2/f").st_uid, 7u);
        EXPECT_EQ(ReadFile("/volume1/f"), "new") << "the source stays";
    }
}

// Both names lead to one inode. Truncating the destination would empty the source too, and
// removing the source after a "copy" would lose a name, so both names are read back after each of
// the eight combinations.
TEST_F(CopyFile, OntoItselfOrItsHardLinkNothingIsLost)
{
    WriteFile("/volume1/f", "keep me");
    ASSERT_EQ(link("/volume1/f", "/volume1/hard"), 0);
    for (const char *szDst : {"/volume1/f", "/volume1/hard"}) {
        for (int fOverwrite : {0, 1}) {
            for (int fMove : {0, 1}) {
                ORVACOPYOPT opt = Opts();
                opt.fOverwrite = fOverwrite;
                opt.fMove = fMove;
                EXPECT_EQ(ORVACopyFile("/volume1/f", szDst, &opt), 0) << szDst << fOverwrite << fMove;
                EXPECT_EQ(ReadFile("/volume1/f"), "keep me") << szDst << fOverwrite << fMove;
                EXPECT_EQ(ReadFile("/volume1/hard"), "keep me") << szDst << fOverwrite << fMove;
            }
        }
    }
}

// The number goes before the last dot, except when that dot starts the name: "a.tar.gz" gives
// "a.tar (1).gz", but ".profile" gives ".profile (1)". The last row is not valid UTF-8 and shows
// that names are handled as plain bytes.
TEST_F(CopyFile, ConflictNames)
{
    struct Case {
        const char *szName;
        const char *szFirst;
        const char *szSecond;
    } const cases[] = {
        {"report.txt", "report (1).txt", "report (2).txt"},
        {".profile", ".profile (1)", ".profile (2)"},
        {"a.tar.gz", "a.tar (1).gz", "a.tar (2).gz"},
        {"\xff\xfe.d\xe9", "\xff\xfe (1).d\xe9", "\xff\xfe (2).d\xe9"},
    };
    ORVACOPYOPT opt = Opts();
    opt.pfnNewName = ORVACopyIUniqueName;
    for (const Case &c : cases) {
        const std::string src = std::string("/volume1/") + c.szName;
        const std::string dst = std::string("/volume2/") + c.szName;
        WriteFile(src, c.szName);
        WriteFile(dst, "taken");
        ASSERT_EQ(ORVACopyFile(src.c_str(), dst.c_str(), &opt), 0) << c.szName;
        EXPECT_EQ(ReadFile(std::string("/volume2/") + c.szFirst), c.szName);
        // The first call's result now holds the "(1)" name, so the same call has to move on to
        // "(2)".
        ASSERT_EQ(ORVACopyFile(src.c_str(), dst.c_str(), &opt), 0) << c.szName;
        EXPECT_EQ(ReadFile(std::string("/volume2/") + c.szSecond), c.szName);
        EXPECT_EQ(ReadFile(dst), "taken");
    }
}

TEST_F(CopyFile, AllNinetyEightNamesTaken)
{
    WriteFile("/volume1/r.txt", "new");
    WriteFile("/volume2/r.txt", "old");
    for (int i = 1; i <= 98; ++i) {
        WriteFile("/volume2/r (" + std::to_string(i) + ").txt", "old");
    }
    char buf[4096];
    OLIBCErrSet(0);
    EXPECT_EQ(ORVACopyIUniqueName("/volume2/r.txt", buf, sizeof(buf)), -1);
    // Running out of names returns -1 but leaves the error code at 0. ORVACopyFile is what turns
    // it into 0x0800 below, and it reports that once, with the source's path.
    EXPECT_EQ(OLIBCErrGet(), 0u);
    ORVACOPYOPT opt = RecordingOpts();
    opt.pfnNewName = ORVACopyIUniqueName;
    EXPECT_EQ(ORVACopyFile("/volume1/r.txt", "/volume2/r.txt", &opt), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0800u);
    ASSERT_EQ(Calls().errors.size(), 1u);
    EXPECT_EQ(Calls().errors[0], std::make_pair(std::string("/volume1/r.txt"), uint32_t{0x0800}));
    EXPECT_FALSE(FileExists("/volume2/r (99).txt"));
    // A candidate that does not fit is refused, never cut.
    EXPECT_EQ(ORVACopyIUniqueName("/volume2/x.txt", buf, 14), -1);
    // Even the unnumbered "/volume2/x.txt" needs 14 characters and a closing zero, 15 bytes, so
    // nothing can fit in 14. Unlike running out of names, this does set a code.
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST_F(CopyFile, LostDataFaults)
{
    // Each fault: the copy fails with the code, no destination, the source
    // byte for byte, for a copy and for a move across volumes.
    const std::string data = Bytes(2 * 1048576 + 5);
    // The data is two full passes and 5 bytes, so a fault in the second pass strikes with bytes
    // already written and more to come. A times value of 0 keeps the fault active for call after
    // call, which a test for endless retries needs.
    struct Case {
        const char *szWhat;
        FkOp op;
        const char *szPattern;
        int err;
        unsigned times;
        uint32_t code;
    } const cases[] = {
        {"read EIO", FK_OP_READ, "/volume1/src", EIO, 1, 0x0600},
        {"read other", FK_OP_READ, "/volume1/src", ENOMEDIUM, 1, 0x8000},
        {"write EIO", FK_OP_WRITE, "/volume2/dst", EIO, 1, 0x0600},
        {"write quota", FK_OP_WRITE, "/volume2/dst", EDQUOT, 1, 0x2400},
        // The kernel copy moving nothing: the buffer road finds bytes to
        // write, and writes of nothing are short, never a hang.
        {"write zero bytes", FK_OP_WRITE, "/volume2/dst", FK_ERR_SHORT_ZERO, 0, 0x3B00},
        {"close EIO", FK_OP_CLOSE, "/volume2/dst", EIO, 1, 0x0600},
    };
    for (const Case &c : cases) {
        for (int fMove : {0, 1}) {
            WriteFile("/volume1/src", data);
            // Without fOverwrite a leftover destination would be skipped with a return of 0, and
            // the fault would never be reached.
            unlink("/volume2/dst");
            ORVACOPYOPT opt = RecordingOpts();
            opt.fMove = fMove;
            // The second pass fails: the first one has written.
            int id = FaultAdd(c.op, c.szPattern, c.op == FK_OP_CLOSE ? 1 : 2, c.err, c.times);
            OLIBCErrSet(0);
            EXPECT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", &opt), -1) << c.szWhat << fMove;
            EXPECT_EQ(OLIBCErrGet(), c.code) << c.szWhat << fMove;
            // Proves that the planted fault was met, so the failure is not due to something else.
            EXPECT_GE(FaultHits(id), 1u) << c.szWhat << fMove;
            FaultClearAll();
            EXPECT_FALSE(FileExists("/volume2/dst")) << c.szWhat << fMove;
            EXPECT_EQ(ReadFile("/volume1/src"), data) << c.szWhat << fMove;
        }
    }
    // A move's sync: the copy fails, the source is kept.
    ORVACOPYOPT opt = Opts();
    // Only after a successful sync may a move across volumes remove the source; otherwise the sole
    // copy could still be unwritten. The source used here is the one left by the last round of the
    // loop.
    opt.fMove = 1;
    int id = FaultAdd(FK_OP_FSYNC, "/volume2/dst", 1, EIO);
    EXPECT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", &opt), -1);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    EXPECT_FALSE(FileExists("/volume2/dst"));
    EXPECT_EQ(ReadFile("/volume1/src"), data);
}

TEST_F(CopyFile, ShortCountsOnBothRoadsStillCopyEverything)
{
    const std::string data = Bytes(1048576 + 99);
    WriteFile("/volume1/src", data);
    // Half-done kernel copies and half-done writes of the buffer road.
    int id = FaultAdd(FK_OP_WRITE, "/volume2/dst", 1, FK_ERR_SHORT_HALF, 0);
    ASSERT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", nullptr), 0);
    // Every write is cut short, so the copy has to advance by the count returned and not by the
    // count asked for, and needs more than two writes for 1048675 bytes.
    EXPECT_GT(FaultHits(id), 2u);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/volume2/dst"), data);
    // The second copy also runs without fOverwrite, so the first result has to go or nothing would
    // be written.
    unlink("/volume2/dst");
    // The buffer road: the kernel refuses the first copy.
    FaultAdd(FK_OP_WRITE, "/volume2/dst", 1, EXDEV, 1);
    id = FaultAdd(FK_OP_WRITE, "/volume2/dst", 1, FK_ERR_SHORT_HALF, 0);
    ASSERT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", nullptr), 0);
    EXPECT_GT(FaultHits(id), 2u);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/volume2/dst"), data);
}

TEST_F(CopyFile, BufferRoadFaults)
{
    // After the kernel's first refusal (EXDEV) the bytes go through the
    // buffer: its read and write errors as well.
    const std::string data = Bytes(1048576 * 2);
    WriteFile("/volume1/src", data);
    // A full volume (ENOSPC) and writes that make no progress get different codes, 0x2900 and
    // 0x3B00, though both leave bytes unwritten.
    struct Case {
        FkOp op;
        const char *szPattern;
        int err;
        uint32_t code;
    } const cases[] = {
        {FK_OP_READ, "/volume1/src", EIO, 0x0600},
        {FK_OP_WRITE, "/volume2/dst", ENOSPC, 0x2900},
        {FK_OP_WRITE, "/volume2/dst", FK_ERR_SHORT_ZERO, 0x3B00},
    };
    for (const Case &c : cases) {
        FaultAdd(FK_OP_WRITE, "/volume2/dst", 1, EXDEV, 1);
        int id = FaultAdd(c.op, c.szPattern, 2, c.err);
        EXPECT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", nullptr), -1) << c.code;
        EXPECT_EQ(OLIBCErrGet(), c.code);
        EXPECT_EQ(FaultHits(id), 1u) << c.code;
        FaultClearAll();
        EXPECT_FALSE(FileExists("/volume2/dst"));
    }
    // A later refusal of the kernel copy is a write error, not a change of road.
    int id = FaultAdd(FK_OP_WRITE, "/volume2/dst", 2, EINVAL);
    EXPECT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", nullptr), -1);
    // Only a refusal of the very first kernel copy switches to the buffer. Here one pass has
    // already succeeded, so EINVAL ends the copy with 0x8000, the code ENOMEDIUM gets in
    // LostDataFaults.
    EXPECT_EQ(OLIBCErrGet(), 0x8000u);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_FALSE(FileExists("/volume2/dst"));
}

TEST_F(CopyFile, FullSmallVolume)
{
    // The fixture's volume is replaced by one of 1 MiB, a third of what the source needs.
    Unmount("/volume2");
    MountTmpfs("/volume2", 0, "size=1m");
    const std::string data = Bytes(3 * 1048576);
    WriteFile("/volume1/src", data);
    for (int fMove : {0, 1}) {
        ORVACOPYOPT opt = Opts();
        opt.fMove = fMove;
        EXPECT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", &opt), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x2900u);
        EXPECT_FALSE(FileExists("/volume2/dst"));
        EXPECT_EQ(ReadFile("/volume1/src"), data);
    }
}

TEST_F(CopyFile, OneShotCancelRemovesThePartialCopyAndKeepsTheSource)
{
    const std::string data = Bytes(3 * 1048576);
    WriteFile("/volume1/src", data);
    for (unsigned at : {1u, 2u}) {  // before the first pass, mid-file
        for (int fMove : {0, 1}) {
            Calls() = Seen();
            Calls().cancelAt = at;
            ORVACOPYOPT opt = RecordingOpts();
            opt.fMove = fMove;
            // A cancelled copy returns 0 like a finished one; only the code 0xA600 tells them
            // apart. It is not passed to the error callback either, as the empty list below shows.
            EXPECT_EQ(ORVACopyFile("/volume1/src", "/volume2/dst", &opt), 0) << at << fMove;
            EXPECT_EQ(OLIBCErrGet(), 0xA600u);
            EXPECT_FALSE(FileExists("/volume2/dst")) << at << fMove;
            EXPECT_EQ(ReadFile("/volume1/src"), data) << at << fMove;
            EXPECT_TRUE(Calls().errors.empty());
        }
    }
}

TEST_F(CopyFile, RefusalsWithOverwriteLeaveTheOldFileWhole)
{
    // FAT: 4294967296 bytes refused; one less passes that check (and then
    // meets the small volume's free-space check).
    Unmount("/volume2");
    MountTmpfs("/volume2", 0, "size=1m");
    // Makes the tmpfs pass for FAT, whose largest file is 4294967295 bytes, one less than the size
    // of "big". The sparse sources have these lengths without taking up the space.
    FsTypeMagic("/volume2", 0x4D44);
    SparseFile("/volume1/big", 4294967296ULL);
    SparseFile("/volume1/less", 4294967295ULL);
    WriteFile("/volume2/big", "old big");
    WriteFile("/volume2/less", "old less");
    ORVACOPYOPT opt = Opts();
    opt.fOverwrite = 1;
    EXPECT_EQ(ORVACopyFile("/volume1/big", "/volume2/big", &opt), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xA400u);
    EXPECT_EQ(ORVACopyFile("/volume1/less", "/volume2/less", &opt), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2900u);
    // Both refusals have to come before the destination is opened for truncation, or the old
    // contents would already be gone.
    EXPECT_EQ(ReadFile("/volume2/big"), "old big");
    EXPECT_EQ(ReadFile("/volume2/less"), "old less");
    // Without fOverwrite no empty file is made either.
    opt.fOverwrite = 0;
    EXPECT_EQ(ORVACopyFile("/volume1/big", "/volume2/new", &opt), -1);
    EXPECT_FALSE(FileExists("/volume2/new"));
}

TEST_F(CopyFile, FatNamesAndNoOwner)
{
    FsTypeMagic("/volume2", 0x4D44);
    WriteFile("/volume1/b:c?.txt", "fat", 0644, 1000, 1000);
    // On FAT the characters ":" and "?" each become "-", so "b:c?.txt" is stored as "b-c-.txt".
    // The tmpfs below would accept the original name, so the change can only come from the copy
    // code.
    ASSERT_EQ(ORVACopyFile("/volume1/b:c?.txt", "/volume2/b:c?.txt", nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/b-c-.txt"), "fat");
    EXPECT_FALSE(FileExists("/volume2/b:c?.txt"));
    // Owner 0 is simply the creating root: neither the source's 1000 nor the default 1024 was
    // applied.
    EXPECT_EQ(Lstat("/volume2/b-c-.txt").st_uid, 0u) << "no owner is set on FAT";
}

TEST_F(CopyFile, NothingPlantedIsFollowed)
{
    WriteFile("/etc/victim", "system file");
    WriteFile("/volume1/src", "data");
    ASSERT_EQ(symlink("/etc/victim", "/volume2/link"), 0);
    ASSERT_EQ(mkfifo("/volume2/fifo", 0666), 0);
    ORVACOPYOPT opt = Opts();
    opt.fOverwrite = 1;
    for (const char *szDst : {"/volume2/link", "/volume2/fifo"}) {
        EXPECT_EQ(ORVACopyFile("/volume1/src", szDst, &opt), -1) << szDst;
        EXPECT_EQ(OLIBCErrGet(), 0x8000u) << szDst;
    }
    EXPECT_EQ(ReadFile("/etc/victim"), "system file");
    struct stat st = Lstat("/etc/victim");
    // The bytes alone would not show everything: a copy that followed the link could still have
    // given the system file the default owner.
    EXPECT_EQ(st.st_uid, 0u);
    // A FIFO as source does not hang the copy.
    ASSERT_EQ(mkfifo("/volume1/fifo", 0666), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // blocking open would hang the test.
    EXPECT_EQ(ORVACopyFile("/volume1/fifo", "/volume2/x", nullptr), -1);
    EXPECT_FALSE(FileExists("/volume2/x"));
}

TEST_F(CopyFile, MoveOnOneVolumeIsARenameWithOneProgressCall)
{
    const std::string data = Bytes(5000);
    WriteFile("/volume1/src", data, 0644, 1000, 1000);
    struct stat before = Lstat("/volume1/src");
    ORVACOPYOPT opt = RecordingOpts();
    opt.fMove = 1;
    ASSERT_EQ(ORVACopyFile("/volume1/src", "/volume1/moved", &opt), 0);
    EXPECT_FALSE(FileExists("/volume1/src"));
    struct stat after = Lstat("/volume1/moved");
    // Within one file system a rename keeps the inode number, while a copy would get a new one.
    EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
    EXPECT_EQ(after.st_uid, 1024u) << "root's move with options gives the default owner";
    ASSERT_EQ(Calls().progress.size(), 1u);
    // A rename reports the whole size as its single pass but a total of 0, unlike a copy, where
    // the total includes the pass.
    EXPECT_EQ(Calls().progress[0], std::make_pair(uint64_t{5000}, uint64_t{0}));
    // Across volumes: copied, synced, the source removed.
    ASSERT_EQ(ORVACopyFile("/volume1/moved", "/volume2/moved", &opt), 0);
    EXPECT_EQ(ReadFile("/volume2/moved"), data);
    EXPECT_FALSE(FileExists("/volume1/moved"));
}

TEST_F(CopyFile, SparseFilesCopyEqual)
{
    SparseFile("/volume1/sparse", 5 * 1048576 + 3);
    ASSERT_EQ(ORVACopyFile("/volume1/sparse", "/volume2/sparse", nullptr), 0);
    // The length of 5242883 bytes ends in a pass of 3. Contents are compared, with holes reading
    // as zeros; block use is not.
    EXPECT_EQ(ReadFile("/volume2/sparse"), ReadFile("/volume1/sparse"));
}

TEST_F(CopyFile, BadArguments)
{
    OLIBCErrSet(0);
    EXPECT_EQ(ORVACopyFile(nullptr, "/volume2/x", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A missing source gives 0x0600, the same code as EIO in the fault tests, so the code alone
    // does not tell the two apart.
    EXPECT_EQ(ORVACopyFile("/volume1/missing", "/volume2/x", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    EXPECT_EQ(ORVACopyFileCopyFd(-1, 1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    MkdirP("/volume1/dir");
    WriteFile("/volume1/f", "x");
    MkdirP("/volume2/f");
    ORVACOPYOPT opt = Opts();
    // Even with overwriting allowed, a file does not replace a folder of the same name; the call
    // fails with a code of its own, 0xA200.
    opt.fOverwrite = 1;
    EXPECT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", &opt), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xA200u);
}
