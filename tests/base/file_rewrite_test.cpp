// The safe rewrite under failures: every step that can fail leaves the old
// file byte for byte, removes the temporary file and reports the failure.
#include <errno.h>
#include <glob.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// What the operations below rely on: keys a and b ahead of the first section, a section s holding
// x, and neither a key c or n nor a section t, so that those have to be added.
const char kOriginal[] = "# settings\na=1\nb=2\n[s]\nx=1\n";

// An operation with its arguments bound, so that each test can run them all on a path of its
// choice. The tests expect fn to return -1 on failure and at least 1 when it changed the file.
struct Rewriter {
    const char *szName;
    std::function<int(const char *)> fn;
};

// Every operation that rewrites an existing file.
std::vector<Rewriter> Rewriters()
{
    // Each entry must really change kOriginal, and also the large file of the disk-full test,
    // which has the same a, b and s lines. An entry with nothing to change would fail the checks
    // for a hit fault and for new content.
    return {
        {"SetKeyValue", [](const char *f) { return OLIBCFileSetKeyValue(f, "a", "9", nullptr); }},
        {"SetKeyValueAppend", [](const char *f) { return OLIBCFileSetKeyValue(f, "c", "3", nullptr); }},
        {"SetKeyValues",
         [](const char *f) {
             // One key that exists and one that does not, so a single rewrite both replaces a line
             // and adds one.
             const char *const rgszKey[] = {"a", "c"};
             const char *const rgszValue[] = {"9", "3"};
             return OLIBCFileSetKeyValues(f, rgszKey, rgszValue, 2, nullptr);
         }},
        {"RemoveKey", [](const char *f) { return OLIBCFileRemoveKey(f, "a"); }},
        {"AddLine", [](const char *f) { return OLIBCFileAddLine(f, "b=", "c=3", 0); }},
        {"AddLineFirst", [](const char *f) { return OLIBCFileAddLine(f, nullptr, "c=3", 0); }},
        {"AddLineAppend", [](const char *f) { return OLIBCFileAddLine(f, nullptr, "c=3", 0x200); }},
        {"AddSection",
         [](const char *f) {
             OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
             OLIBCSzHashSetValue(&psh, "y", "2");
             int ret = OLIBCFileAddSection(f, "t", psh, nullptr);
             OLIBCSzHashFree(psh);
             return ret;
         }},
        {"SetLine", [](const char *f) { return OLIBCFileSetLine(f, "a=", "a=7", 0x2); }},
        {"RemoveLine", [](const char *f) { return OLIBCFileRemoveLine(f, "a=1"); }},
        {"ReplaceSubStr", [](const char *f) { return OLIBCFileReplaceSubStr(f, "=", ":"); }},
        {"SetKeys",
         [](const char *f) {
             // As above, a is replaced and n is new, this time passed in a hash. The result is
             // held in ret so that the hash can be freed before returning.
             OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
             OLIBCSzHashSetValue(&psh, "a", "9");
             OLIBCSzHashSetValue(&psh, "n", "new");
             int ret = OLIBCFileSetKeys(f, psh, nullptr, nullptr);
             OLIBCSzHashFree(psh);
             return ret;
         }},
        {"SetSection",
         [](const char *f) {
             OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
             OLIBCSzHashSetValue(&psh, "x", "2");
             int ret = OLIBCFileSetSection(f, "s", nullptr, psh, nullptr);
             OLIBCSzHashFree(psh);
             return ret;
         }},
        {"RemoveSection", [](const char *f) { return OLIBCFileRemoveSection(f, "s"); }},
    };
}

// No match gives an empty vector. The strings belong to g, so they are copied before globfree()
// releases them.
std::vector<std::string> Glob(const std::string &pattern)
{
    std::vector<std::string> out;
    glob_t g;
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) {
            out.emplace_back(g.gl_pathv[i]);
        }
    }
    globfree(&g);
    return out;
}

// Checks content, mode, owner and that nothing named after the file plus a dot lies beside it. The
// ASSERT inside ends only this helper, not the test that called it.
void ExpectUntouched(const std::string &path, const std::string &content, mode_t mode, uid_t uid, gid_t gid,
                     const std::string &what)
{
    std::string now = ReadFile(path);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole text, which
    // is 160 KiB in the disk-full test.
    EXPECT_TRUE(now == content) << what << ": the file changed (" << now.size() << " bytes now)";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << what;
    EXPECT_EQ(st.st_mode & 07777, mode) << what;
    EXPECT_EQ(st.st_uid, uid) << what;
    EXPECT_EQ(st.st_gid, gid) << what;
    EXPECT_EQ(Glob(path + ".*"), std::vector<std::string>()) << what << ": temporary file left";
}

// The size option caps the data the tmpfs can hold. Another mount at the same place would stack on
// top of this one, so a test that mounts in a loop has to unmount after each round.
void MountSmall(size_t cbSize)
{
    MkdirP("/mnt/small");
    std::string opts = "size=" + std::to_string(cbSize);
    ASSERT_EQ(mount("tmpfs", "/mnt/small", "tmpfs", 0, opts.c_str()), 0) << strerror(errno);
}

}  // namespace

TEST(FileRewrite, EveryFailingStepKeepsTheOldFile)
{
    // Flush is listed twice because the reported code depends on the errno as well as on the step:
    // EIO gives 0x0B00, ENOSPC 0x2900.
    struct Fault {
        FkOp op;
        int err;
        uint32_t code;
        const char *szName;
    } const faults[] = {
        {FK_OP_FLUSH, EIO, 0x0B00, "flush"},      {FK_OP_FLUSH, ENOSPC, 0x2900, "flush ENOSPC"},
        {FK_OP_FSYNC, EIO, 0x0B00, "fsync"},      {FK_OP_FCHOWN, EPERM, 0x0B00, "fchown"},
        {FK_OP_FCHMOD, EPERM, 0x0B00, "fchmod"},  {FK_OP_CLOSE, EIO, 0x0B00, "close"},
        {FK_OP_RENAME, EXDEV, 0x2800, "rename"},
    };
    const char kFile[] = "/etc/test.conf";
    for (const Rewriter &rw : Rewriters()) {
        for (const Fault &f : faults) {
            std::string what = std::string(rw.szName) + " / " + f.szName;
            WriteFile(kFile, kOriginal, 0640, 12, 34);
            OLIBCErrSet(0);
            // The pattern needs a dot after the target's full name, so it matches the temporary
            // file and not /etc/test.conf itself.
            int id = FaultAdd(f.op, std::string(kFile) + ".*", 1, f.err);
            int ret = rw.fn(kFile);
            // Count first, then clear: the checks that follow read and stat files and should run
            // without faults.
            unsigned hits = FaultHits(id);
            FaultClearAll();
            // Without this check, a step the operation never reaches would go unnoticed whenever
            // the call failed for some other reason.
            EXPECT_EQ(hits, 1u) << what;
            EXPECT_EQ(ret, -1) << what;
            EXPECT_EQ(OLIBCErrGet(), f.code) << what;
            ExpectUntouched(kFile, kOriginal, 0640, 12, 34, what);
        }
        // And without a fault the same call goes through.
        WriteFile(kFile, kOriginal, 0640, 12, 34);
        // Shows that the failures above came from the faults and not from a call that cannot work
        // on this file.
        EXPECT_GE(rw.fn(kFile), 1) << rw.szName;
        EXPECT_NE(ReadFile(kFile), kOriginal) << rw.szName;
        EXPECT_EQ(Glob(std::string(kFile) + ".*"), std::vector<std::string>()) << rw.szName;
    }
}

TEST(FileRewrite, DiskFullAtAnyPointKeepsTheOldFile)
{
    // 160 KiB of settings, more than the rewrite buffers: the copy needs 40
    // pages, the disk has fewer free, so the write fails part-way or at the end.
    std::string content = "# settings\na=1\nb=2\n";
    const std::string tail = "[s]\nx=1\n";
    // Stops at 163840 - 8 - 32 = 163800 bytes or just above. A line here has at most 29 bytes, so
    // the size ends between 163800 and 163828, and the padding below gets 3 to 31 '#' characters:
    // its length cannot wrap below zero.
    for (int i = 0; content.size() < 163840 - tail.size() - 32; i++) {
        content += "key" + std::to_string(i) + "=" + std::string(20, 'v') + "\n";
    }
    // Padding, its newline and the tail bring the file to exactly 163840 bytes, which is 40 pages
    // of 4096.
    content += std::string(163840 - tail.size() - content.size() - 1, '#') + "\n" + tail;
    const char kFile[] = "/mnt/small/big.conf";
    for (const Rewriter &rw : Rewriters()) {
        // Even the operations that shorten the file take off only a few bytes, so the copy still
        // needs its 40th page and 39 free ones are too few.
        for (size_t nFree : {0, 1, 17, 39}) {
            std::string what = std::string(rw.szName) + " with free pages " + std::to_string(nFree);
            // The file itself fills 40 pages and leaves nFree. With 17 free, the mount gets 57 *
            // 4096 = 233472 bytes.
            MountSmall((40 + nFree) * 4096);
            WriteFile(kFile, content, 0600);
            OLIBCErrSet(0);
            EXPECT_EQ(rw.fn(kFile), -1) << what;
            EXPECT_EQ(OLIBCErrGet(), 0x2900u) << what;
            ExpectUntouched(kFile, content, 0600, 0, 0, what);
            // A file still open on the mount would make this fail with EBUSY, so it also checks
            // that the failed call closed what it had opened.
            ASSERT_EQ(umount("/mnt/small"), 0);
        }
    }
}

TEST(FileRewrite, TemporaryFileThatCannotBeMade)
{
    MountSmall(65536);
    WriteFile("/mnt/small/test.conf", kOriginal);
    // The file has to be written before this remount. A read-only mount stops root too, which
    // permission bits would not.
    ASSERT_EQ(mount(nullptr, "/mnt/small", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    for (const Rewriter &rw : Rewriters()) {
        OLIBCErrSet(0);
        EXPECT_EQ(rw.fn("/mnt/small/test.conf"), -1) << rw.szName;
        // A different code from the write failures above: here the rewrite fails before there is
        // anything to write to.
        EXPECT_EQ(OLIBCErrGet(), 0x0900u) << rw.szName;
        EXPECT_EQ(ReadFile("/mnt/small/test.conf"), kOriginal);
    }
}

TEST(FileRewrite, KilledWriterLeavesOldOrNewContent)
{
    // A file large enough that a rewrite takes a while; the writer flips one
    // value between two long texts as fast as it can.
    std::string head;
    for (int i = 0; i < 4000; i++) {
        head += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    }
    // Both values have the same length, so the two contents differ only in the letters and a
    // mixture could not be told by its size.
    const std::string valueA(2000, 'A');
    const std::string valueB(2000, 'B');
    const std::string contentA = head + "flip=" + valueA + "\n";
    const std::string contentB = head + "flip=" + valueB + "\n";
    const char kFile[] = "/etc/flip.conf";
    unsigned nSeenB = 0;
    for (int round = 0; round < 12; round++) {
        // Every round starts from A, and the writer's first pass (i = 0) writes B. Seeing B thus
        // proves that this round's writer has finished a rewrite.
        WriteFile(kFile, contentA);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (unsigned i = 0;; i++) {
                // Each call flips the value, so each must report a change with 1. Anything else
                // ends the child by _exit, which the WIFSIGNALED check below tells apart from the
                // kill.
                if (OLIBCFileSetKeyValue(kFile, "flip", (i & 1) ? valueA.c_str() : valueB.c_str(), nullptr) != 1) {
                    _exit(1);
                }
            }
        }
        // Read while it writes, then kill it at a moment that differs by round.
        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        // On a loaded machine the first rewrite may take long: the kill waits
        // until this round's writer has finished at least one.
        long msRun = 5 + round * 7;
        bool fSeenB = false;
        for (;;) {
            std::string now = ReadFile(kFile);
            // The rename swaps the name in one step, so a reader gets either the whole old file or
            // the whole new one, whatever the moment.
            ASSERT_TRUE(now == contentA || now == contentB) << "round " << round << ": torn file of "
                                                            << now.size() << " bytes";
            fSeenB = fSeenB || now == contentB;
            nSeenB += now == contentB;
            struct timespec t;
            clock_gettime(CLOCK_MONOTONIC, &t);
            // The nanosecond part may be negative and still come out right: from 1.9 s to 2.1 s is
            // 1000 - 800 = 200 ms.
            long ms = (t.tv_sec - start.tv_sec) * 1000 + (t.tv_nsec - start.tv_nsec) / 1000000;
            // Round 0 runs for at least 5 ms and round 11 for at least 82. The 20 s limit keeps a
            // writer that never finishes from hanging the test.
            if ((ms >= msRun && fSeenB) || ms >= 20000) {
                break;
            }
        }
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // kill() also succeeds on a child that has exited but was not waited for, so only the
        // status shows whether the writer was still running.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
        std::string after = ReadFile(kFile);
        EXPECT_TRUE(after == contentA || after == contentB) << "round " << round;
        // At most the one temporary file the killed call was writing.
        std::vector<std::string> left = Glob(std::string(kFile) + ".*");
        EXPECT_LE(left.size(), 1u);
        // Removed here so that the limit of one holds for the next round as well.
        for (const std::string &f : left) {
            unlink(f.c_str());
        }
    }
    EXPECT_GT(nSeenB, 0u) << "the writer never got a rewrite done";
}

TEST(FileRewrite, BeginCommitAndAbort)
{
    // A new target: mode 0644 whatever the umask.
    mode_t old = umask(077);
    OLIBFILEREWRITE rw;
    ASSERT_EQ(OLIBCFileRewriteBegin(&rw, "/etc/new.conf", nullptr), 0);
    // The tight umask is in force while Begin runs, and the commit below must still end with 0644.
    umask(old);
    // No target existed, so there is no old content to read from.
    EXPECT_EQ(rw.fpIn, nullptr);
    fputs("x=1\n", rw.fpOut);
    EXPECT_EQ(OLIBCFileRewriteCommit(&rw), 0);
    EXPECT_EQ(ReadFile("/etc/new.conf"), "x=1\n");
    EXPECT_EQ(FileMode("/etc/new.conf"), 0644u);

    // An abort leaves the target and nothing else.
    ASSERT_EQ(OLIBCFileRewriteBegin(&rw, "/etc/new.conf", nullptr), 0);
    fputs("y=2\n", rw.fpOut);
    OLIBCFileRewriteAbort(&rw);
    // A second abort on a rewrite that has already ended must do no harm.
    OLIBCFileRewriteAbort(&rw);
    EXPECT_EQ(ReadFile("/etc/new.conf"), "x=1\n");
    EXPECT_EQ(Glob("/etc/new.conf.*"), std::vector<std::string>());

    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileRewriteBegin(&rw, "/etc", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    // A folder as the target and a null path are told apart by their codes. The second code
    // replaces the first without a reset between them.
    EXPECT_EQ(OLIBCFileRewriteBegin(&rw, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// The rename is made durable by syncing the folder. When that sync fails the
// new content is already in place, but the call says it may not survive a
// power cut; a file system that cannot sync folders (EINVAL) is no failure.
TEST(FileRewrite, FolderSyncAfterTheRename)
{
    const char kFile[] = "/etc/test.conf";
    for (const Rewriter &rw : Rewriters()) {
        WriteFile(kFile, kOriginal, 0640, 12, 34);
        OLIBCErrSet(0);
        size_t mark = SyslogMark();
        // This fault is meant for the folder. The new content found in place below shows that it
        // was not the temporary file's sync, before the rename, that failed.
        int id = FaultAdd(FK_OP_FSYNC, "/etc/", 1, EIO);
        int ret = rw.fn(kFile);
        unsigned hits = FaultHits(id);
        FaultClearAll();
        EXPECT_EQ(hits, 1u) << rw.szName << ": the folder was not synced";
        EXPECT_EQ(ret, -1) << rw.szName;
        EXPECT_EQ(OLIBCErrGet(), 0x0B00u) << rw.szName;
        EXPECT_NE(ReadFile(kFile), kOriginal) << rw.szName << ": the new content is not in place";
        EXPECT_EQ(FileMode(kFile), 0640u) << rw.szName;
        EXPECT_EQ(Glob(std::string(kFile) + ".*"), std::vector<std::string>()) << rw.szName;
        EXPECT_TRUE(SyslogHas(mark, "file_rewrite_commit:<digits> cannot sync the folder [/etc] of [/etc/test.conf] "
                                    "(errno = 5)"))
            << rw.szName;

        WriteFile(kFile, kOriginal, 0640, 12, 34);
        id = FaultAdd(FK_OP_FSYNC, "/etc/", 1, EINVAL);
        EXPECT_GE(rw.fn(kFile), 1) << rw.szName;
        // The hit shows that the sync was tried and its EINVAL passed over, not that the sync was
        // left out.
        EXPECT_EQ(FaultHits(id), 1u) << rw.szName;
        FaultClearAll();
    }
    // A bare file name: the folder is the working one.
    ASSERT_EQ(chdir("/etc"), 0);
    int id = FaultAdd(FK_OP_FSYNC, "/etc/", 1, EIO);
    // The path has no slash to take a folder from, yet the sync of /etc must be reached. The file
    // is new, and its content is in place despite the -1.
    EXPECT_EQ(OLIBCFileSetKeyValue("bare.conf", "a", "1", nullptr), -1);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/etc/bare.conf"), "a=1\n");
}

// What a rewrite that never ended left beside its target goes; a rewrite
// still under way (begun, or prepared and waiting for its commit), other
// names, links and folders stay.
TEST(FileRewrite, SweepRemovesOnlyTheLeftoversOfEndedWriters)
{
    MkdirP("/etc/sweep");
    WriteFile("/tmp/victim", "victim\n");
    WriteFile("/etc/sweep/a.conf", "a\n");

    // A writer killed in the middle of its rewrite.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        OLIBFILEREWRITE rw;
        if (OLIBCFileRewriteBegin(&rw, "/etc/sweep/a.conf", nullptr) != 0) {
            _exit(1);
        }
        fputs("half", rw.fpOut);
        // Moves the bytes from the stdio buffer into the file, since SIGKILL lets no exit code run
        // that would flush it or remove the temporary file.
        fflush(rw.fpOut);
        raise(SIGKILL);
    }
    int status = 0;
    // Once this returns the writer is gone, so its file is a true leftover when the sweep runs.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> killed = Glob("/etc/sweep/a.conf.orva-rewrite-??????");
    ASSERT_EQ(killed.size(), 1u);

    // Each name misses the pattern of target, ".orva-rewrite-" and six letters or digits in just
    // one way.
    const std::vector<std::string> kept = {
        "/etc/sweep/a.conf.orva-rewrite-Ab12C",       // five characters
        "/etc/sweep/a.conf.orva-rewrite-Ab12Cd.txt",  // something after them
        "/etc/sweep/a.conf.orva-rewrite-Ab_2Cd",      // not mkstemp's
        "/etc/sweep/a.conf.orva_rewrite-Ab12Cd",
        "/etc/sweep/a.conf.Ab12Cd",                   // any other program's
        "/etc/sweep/.orva-rewrite-Ab12Cd",            // of no target
    };
    for (const std::string &path : kept) {
        WriteFile(path, "mine\n");
    }
    // The link and the folder below have fitting names, so only their type can spare them.
    ASSERT_EQ(symlink("/tmp/victim", "/etc/sweep/l.conf.orva-rewrite-Ab12Cd"), 0);
    MkdirP("/etc/sweep/d.conf.orva-rewrite-Ab12Cd");
    // A fitting name whose target does not exist, which must go all the same.
    WriteFile("/etc/sweep/left.conf.orva-rewrite-Zz09aZ", "half");

    // Neither of these targets exists yet either, so a missing target cannot be what marks a file
    // as a leftover.
    OLIBFILEREWRITE rwLive;
    OLIBFILEREWRITE rwPrepared;
    ASSERT_EQ(OLIBCFileRewriteBegin(&rwLive, "/etc/sweep/live.conf", nullptr), 0);
    ASSERT_EQ(OLIBCFileRewriteBegin(&rwPrepared, "/etc/sweep/prepared.conf", nullptr), 0);
    fputs("prepared\n", rwPrepared.fpOut);
    ASSERT_EQ(OLIBCFileRewritePrepare(&rwPrepared), 0);

    const size_t mark = SyslogMark();
    // The two are the killed writer's file and the one left for left.conf.
    EXPECT_EQ(OLIBCFileRewriteSweep("/etc/sweep"), 2);
    EXPECT_FALSE(FileExists(killed[0]));
    EXPECT_FALSE(FileExists("/etc/sweep/left.conf.orva-rewrite-Zz09aZ"));
    EXPECT_TRUE(SyslogHas(mark, "file_rewrite_sweep:<digits> removed [/etc/sweep/left.conf.orva-rewrite-Zz09aZ], "
                                "left by a rewrite that did not end"));
    for (const std::string &path : kept) {
        EXPECT_TRUE(FileExists(path)) << path;
    }
    EXPECT_EQ(ReadFile("/etc/sweep/a.conf"), "a\n");
    struct stat st;
    // lstat looks at the link itself; stat would follow it to the victim.
    EXPECT_EQ(lstat("/etc/sweep/l.conf.orva-rewrite-Ab12Cd", &st), 0);
    EXPECT_EQ(ReadFile("/tmp/victim"), "victim\n");
    EXPECT_TRUE(OLIBCFileCheckDir("/etc/sweep/d.conf.orva-rewrite-Ab12Cd"));

    // The two under way end as ever.
    fputs("live\n", rwLive.fpOut);
    // These commits rename the temporary files, so they could not succeed had the sweep taken
    // them.
    EXPECT_EQ(OLIBCFileRewriteCommit(&rwLive), 0);
    EXPECT_EQ(OLIBCFileRewriteCommit(&rwPrepared), 0);
    EXPECT_EQ(ReadFile("/etc/sweep/live.conf"), "live\n");
    EXPECT_EQ(ReadFile("/etc/sweep/prepared.conf"), "prepared\n");
    // The spared names are still there, so a second sweep must pass over them again and find
    // nothing to remove.
    EXPECT_EQ(OLIBCFileRewriteSweep("/etc/sweep"), 0);

    // A missing folder holds nothing; a link at the folder is not followed.
    EXPECT_EQ(OLIBCFileRewriteSweep("/etc/none"), 0);
    // A file the sweep would remove if it followed the link, so its survival shows that the link
    // was refused.
    WriteFile("/etc/sweep/b.conf.orva-rewrite-Ab12Cd", "half");
    ASSERT_EQ(symlink("/etc/sweep", "/etc/sweeplink"), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileRewriteSweep("/etc/sweeplink"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_TRUE(FileExists("/etc/sweep/b.conf.orva-rewrite-Ab12Cd"));
}
