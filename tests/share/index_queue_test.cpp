/*
 * Runs ORVAFIndexAdd on real files and judges it by the queue's text, the error record, the log
 * and the time taken. Each test starts with SetUpIndex, then makes its adds and compares the whole
 * queue file, so cases that share a test unlink the queue in between unless they mean to build on
 * it. The error record outlives a call, which is why it is set to 0 before a call whose code
 * matters. Where another account has a part, a helper process holds a lock, a FIFO or a growing
 * file, and AddWithin makes the add in a child so that a stuck call fails the test instead of
 * hanging it.
 */
#include <fcntl.h>
#include <string.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "index_test_util.h"
#include "orva/error.h"
#include "sandbox/disk_harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"

using namespace indextest;
using orvatest::FileExists;
using orvatest::ReadFile;
using orvatest::WriteFile;

namespace {

// One call and what it should leave behind. Code 4 is the rename and the one that looks at
// szNewPath; the rows of other codes leave it null.
struct LineCase {
    int op;
    const char *szPath;
    const char *szNewPath;
    // The queue's whole text, line feed included, or null in the table of refused paths, where no
    // queue may appear.
    const char *szLine;
};

TEST(FIndexAdd, EachCodeQueuesItsLine)
{
    SetUpIndex();
    // Paths are queued relative to the share: /volume1/docs/a.txt becomes "a.txt" behind its
    // letter. Code 8 is given the share's own folder, so nothing follows the colon. Codes 0, 7 and
    // 9 have no line and are tried in the next test.
    const LineCase rgCases[] = {
        {1, "/volume1/docs/a.txt", nullptr, "a:a.txt\n"},
        {2, "/volume1/docs/a.txt", nullptr, "d:a.txt\n"},
        {3, "/volume1/docs/a.txt", nullptr, "A:a.txt\n"},
        {4, "/volume1/docs/x/a", "/volume1/docs/y/b", "N:x/a:y/b\n"},
        {5, "/volume1/docs/a.txt", nullptr, "U:a.txt\n"},
        {6, "/volume1/docs/a.txt", nullptr, "D:a.txt\n"},
        {8, "/volume1/docs", nullptr, "R:\n"},
    };
    // The queue is 0644 whatever the umask.
    const mode_t old = umask(077);
    for (const LineCase &c : rgCases) {
        // Without this the text would pile up over the cases, and the mode below would be that of
        // the first file made, not of one made by this code.
        unlink(kDocsQueue);
        OLIBCErrSet(0);
        ORVAFIndexAdd(c.szPath, c.szNewPath, c.op);
        EXPECT_EQ(QueueOf(kDocsQueue), c.szLine) << "code " << c.op;
        // Under umask 077 a plain create with 0644 gives 0600, so this fails if the umask has any
        // say in the queue's mode.
        EXPECT_EQ(orvatest::FileMode(kDocsQueue), 0644u) << "code " << c.op;
    }
    // The umask belongs to the whole process and would change the modes of files made by later
    // tests.
    umask(old);
}

TEST(FIndexAdd, CodesWithoutLineWriteNothing)
{
    SetUpIndex();
    // Below the first code, in the gap between 6 and 8, and past the last.
    for (int op : {0, 7, 9}) {
        OLIBCErrSet(0);
        ORVAFIndexAdd("/volume1/docs/a.txt", nullptr, op);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << "code " << op;
        EXPECT_FALSE(FileExists(kDocsQueue)) << "code " << op;
    }
}

TEST(FIndexAdd, UnqueueablePathsAreRefused)
{
    SetUpIndex();
    // The first three paths stop at a volume and name no share, and the fourth has a volume
    // without a number. The reserved names are refused at whatever depth they stand: @eaDir right
    // below the share, .DS_Store as the last part under sub. A rename is refused when its new path
    // is missing, and a line feed in either path is enough.
    const LineCase rgCases[] = {
        {1, "/volume1/", nullptr, nullptr},
        {1, "/volume10/", nullptr, nullptr},
        {1, "/volume100/", nullptr, nullptr},
        {1, "/volume/docs/a.txt", nullptr, nullptr},
        {1, "/volume1/docs/@eaDir/a.txt", nullptr, nullptr},
        {1, "/volume1/docs/x/ORVA@.fileindexdb", nullptr, nullptr},
        {1, "/volume1/docs/ORVA@file_index_queue", nullptr, nullptr},
        {1, "/volume1/docs/.ORVAKPBDB/a", nullptr, nullptr},
        {1, "/volume1/docs/sub/.DS_Store", nullptr, nullptr},
        {1, "/volumeUSB1/usbshare1/a.txt", nullptr, nullptr},
        {4, "/volume1/docs/a.txt", nullptr, nullptr},
        // A line feed would forge a line of its own for the daemon.
        {1, "/volume1/docs/a\nR:", nullptr, nullptr},
        {4, "/volume1/docs/a.txt", "/volume1/docs/b\nD:c", nullptr},
        {1, nullptr, nullptr, nullptr},
    };
    for (const LineCase &c : rgCases) {
        OLIBCErrSet(0);
        ORVAFIndexAdd(c.szPath, c.szNewPath, c.op);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << (c.szPath ? c.szPath : "NULL");
        EXPECT_FALSE(FileExists(kDocsQueue)) << (c.szPath ? c.szPath : "NULL");
    }
}

TEST(FIndexAdd, ShareWithoutIndexOrOutsideShares)
{
    SetUpIndex();
    // With the attribute folder in place, a queue that does not appear shows that the add held
    // back, not that it had nowhere to write.
    orvatest::MkdirP("/volume1/@eaDir/plain", 0777);
    // A share without the index and a folder that is in no share end in the same code.
    for (const char *szPath : {"/volume1/plain/a.txt", "/volume1/elsewhere/a.txt"}) {
        OLIBCErrSet(0);
        ORVAFIndexAdd(szPath, nullptr, 1);
        EXPECT_EQ(OLIBCErrGet(), 0xD200u) << szPath;
    }
    EXPECT_FALSE(FileExists("/volume1/@eaDir/plain/ORVA@file_index_queue"));
}

TEST(FIndexAdd, FileIndexSwitchedOff)
{
    // The add below works under SetUpIndex's default settings, so it is the text passed here that
    // turns it into 0xD100.
    SetUpIndex("supportphoto=\"yes\"\n");
    ORVAFIndexAdd("/volume1/docs/a.txt", nullptr, 1);
    EXPECT_EQ(OLIBCErrGet(), 0xD100u);
    EXPECT_FALSE(FileExists(kDocsQueue));
}

TEST(FIndexAdd, RenamesAndTheRecycleBin)
{
    SetUpIndex();
    // The bin is the folder #recycle directly below the share. A move into it queues A with the
    // old name, a move out of it D with the new one, and moving the bin itself counts as a move
    // out. "#recycle0" merely begins with the name and "x/#recycle" lies deeper, so both stay
    // ordinary N renames.
    const LineCase rgCases[] = {
        {4, "/volume1/docs/a.txt", "/volume1/docs/#recycle/a.txt", "A:a.txt\n"},
        {4, "/volume1/docs/#recycle/a.txt", "/volume1/docs/a.txt", "D:a.txt\n"},
        {4, "/volume1/docs/#recycle", "/volume1/docs/b", "D:b\n"},
        {4, "/volume1/docs/a.txt", "/volume1/docs/#recycle0/a.txt", "N:a.txt:#recycle0/a.txt\n"},
        {4, "/volume1/docs/x/#recycle/a", "/volume1/docs/y", "N:x/#recycle/a:y\n"},
    };
    for (const LineCase &c : rgCases) {
        unlink(kDocsQueue);
        ORVAFIndexAdd(c.szPath, c.szNewPath, c.op);
        EXPECT_EQ(QueueOf(kDocsQueue), c.szLine) << c.szPath << " -> " << c.szNewPath;
    }
    // With both ends in the bin there is no line to queue, and the rename is refused like a bad
    // path.
    unlink(kDocsQueue);
    OLIBCErrSet(0);
    ORVAFIndexAdd("/volume1/docs/#recycle/a", "/volume1/docs/#recycle/b", 4);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_FALSE(FileExists(kDocsQueue));
}

TEST(FIndexAdd, RenameIntoAnotherShare)
{
    SetUpIndex();
    // One queue cannot hold a rename between shares, so it is split: D with the old name goes to
    // docs, a with the new name to vault.
    ORVAFIndexAdd("/volume1/docs/a.txt", "/volume10/vault/b.txt", 4);
    EXPECT_EQ(QueueOf(kDocsQueue), "D:a.txt\n");
    EXPECT_EQ(QueueOf(kVaultQueue), "a:b.txt\n");
    // Back again, and into a share without the index or out of every share:
    // the old share loses the path.
    ORVAFIndexAdd("/volume10/vault/b.txt", "/volume1/docs/a.txt", 4);
    ORVAFIndexAdd("/volume1/docs/c", "/volume1/plain/c", 4);
    ORVAFIndexAdd("/volume1/docs/d", "/volume1/elsewhere/d", 4);
    // The queues were not removed between the calls, so the lines stand in call order: the first
    // is from the move to vault, the second from the way back, the last two from the moves that
    // have no queue at their target.
    EXPECT_EQ(QueueOf(kDocsQueue), "D:a.txt\na:a.txt\nD:c\nD:d\n");
    EXPECT_EQ(QueueOf(kVaultQueue), "a:b.txt\nD:b.txt\n");
}

TEST(FIndexAdd, FullIndexOnlyWhenNonePending)
{
    SetUpIndex();
    ORVAFIndexAdd("/volume1/docs", nullptr, 8);
    // Finds the line of the first call still in the queue and adds nothing.
    ORVAFIndexAdd("/volume1/docs", nullptr, 8);
    EXPECT_EQ(QueueOf(kDocsQueue), "R:\n");

    // The daemon's working copy holds one.
    unlink(kDocsQueue);
    WriteFile(std::string(kDocsQueue) + ".tmp", "a:x\nR:\n");
    ORVAFIndexAdd("/volume1/docs", nullptr, 8);
    EXPECT_FALSE(FileExists(kDocsQueue));

    // A path ending in "R:" is no pending re-index, in either file.
    WriteFile(std::string(kDocsQueue) + ".tmp", "a:yR:\n");
    // Now both files hold a line that merely ends in "R:", "a:yR:" in the working copy and "a:xR:"
    // in the queue. Only a comparison of whole lines lets the re-index through.
    ORVAFIndexAdd("/volume1/docs/xR:", nullptr, 1);
    ORVAFIndexAdd("/volume1/docs", nullptr, 8);
    EXPECT_EQ(QueueOf(kDocsQueue), "a:xR:\nR:\n");
}

TEST(FIndexAdd, RelativePathsFromTheWorkingDirectory)
{
    SetUpIndex();
    orvatest::MkdirP("/volume1/docs/sub", 0777);
    ASSERT_EQ(chdir("/volume1/docs"), 0);
    // The five ways a relative name can mislead: a plain name, a leading "./" that is dropped, a
    // leading dot that is part of the name and stays, a step back inside the share, and one that
    // leaves the share and comes in again.
    for (const char *szPath : {"a.txt", "./a.txt", ".profile", "sub/../b", "../docs/c"}) {
        ORVAFIndexAdd(szPath, nullptr, 1);
    }
    // The working directory is the process's own and would stay with the tests that follow.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(QueueOf(kDocsQueue), "a:a.txt\na:a.txt\na:.profile\na:b\na:c\n");
}

TEST(FIndexAdd, ConcurrentWritersKeepLinesWhole)
{
    SetUpIndex();
    constexpr int kProcs = 8;
    constexpr int kLines = 200;
    // The share database is built once before the writers start.
    ORVASHARE *pShare = sharetest::GetShare("docs");
    ASSERT_NE(pShare, nullptr);
    ORVAShareFree(pShare);
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcs; p++) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kLines; i++) {
                // Names such as "p3-17" tell the writer and the turn, so each of the 1600 lines
                // can be known again in the mixed queue.
                ORVAFIndexAdd(("/volume1/docs/p" + std::to_string(p) + "-" + std::to_string(i)).c_str(), nullptr,
                              1);
            }
            // Leaves at once, so that the child does not go on into the checks below or run the
            // test program's exit handlers.
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One flag for each writer and turn. Numbers in range, no flag set twice and a count of 8 *
    // 200 together mean that every line arrived exactly once.
    std::vector<std::vector<bool>> seen(kProcs, std::vector<bool>(kLines, false));
    std::istringstream in(ReadFile(kDocsQueue));
    std::string line;
    int cLines = 0;
    while (std::getline(in, line)) {
        int p = -1;
        int i = -1;
        char szEnd[2] = {};
        // The %1s catches whatever follows the second number. Two lines run together,
        // "a:p1-2a:p3-4", give 3 instead of 2, and a torn "a:p1-" gives 1.
        ASSERT_EQ(sscanf(line.c_str(), "a:p%d-%d%1s", &p, &i, szEnd), 2) << line;
        ASSERT_TRUE(p >= 0 && p < kProcs && i >= 0 && i < kLines) << line;
        EXPECT_FALSE(seen[p][i]) << line;
        seen[p][i] = true;
        cLines++;
    }
    EXPECT_EQ(cLines, kProcs * kLines);
}

// The last 20 bytes, to keep some 4000 of filler out of a failure message. The size is unsigned,
// so it is compared first; a shorter text would wrap round in the subtraction.
std::string Tail(const std::string &s)
{
    return s.substr(s.size() > 20 ? s.size() - 20 : 0);
}

TEST(FIndexAdd, ShortWriteIsCutBack)
{
    SetUpIndex();
    // A volume of 16 pages: the queue's first page nearly full, every other
    // page taken by a filler.
    orvatest::MountTmpfs("/volume1", 0, "size=64k");
    // The new mount hides the folders SetUpIndex made on this volume, so they are made again.
    orvatest::MkdirP("/volume1/docs", 0777);
    orvatest::MkdirP("/volume1/@eaDir/docs", 0777);
    // 2 + 4000 + 1 = 4003 bytes, which leaves 93 in the page of 4096.
    const std::string first = "a:" + std::string(4000, 'f') + "\n";
    WriteFile(kDocsQueue, first);
    {
        const int fd = open("/volume1/filler", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string page(4096, 'x');
        while (write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
        }
        close(fd);
    }
    // The line takes 2 + 200 + 1 = 203 bytes. 93 of them fit in the queue's page and no page is
    // left for the other 110, so the write comes up short partway through the line.
    const std::string name(200, 'n');
    OLIBCErrSet(0);
    ORVAFIndexAdd(("/volume1/docs/" + name).c_str(), nullptr, 1);
    EXPECT_EQ(OLIBCErrGet(), 0x2900u);
    std::string queue = QueueOf(kDocsQueue);
    EXPECT_TRUE(queue == first) << queue.size() << " bytes, ending " << Tail(queue);

    ASSERT_EQ(unlink("/volume1/filler"), 0);
    // With room again the next line must start right behind the first. Any piece left of the
    // failed one would stand in front of "a:next".
    ORVAFIndexAdd("/volume1/docs/next", nullptr, 1);
    queue = QueueOf(kDocsQueue);
    EXPECT_TRUE(queue == first + "a:next\n") << queue.size() << " bytes, ending " << Tail(queue);
}

TEST(FIndexAdd, QueueFolderMadeWhileRetrying)
{
    SetUpIndex();
    ASSERT_EQ(rmdir("/volume1/@eaDir/docs"), 0);
    const pid_t pid = fork();
    // The add starts without the folder and the child makes it 1.5 s later, so the first tries
    // fail.
    if (pid == 0) {
        usleep(1500 * 1000);
        _exit(mkdir("/volume1/@eaDir/docs", 0777) == 0 ? 0 : 1);
    }
    const auto start = std::chrono::steady_clock::now();
    ORVAFIndexAdd("/volume1/docs/a.txt", nullptr, 1);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(QueueOf(kDocsQueue), "a:a.txt\n");
    // The tries are a second apart, as the next test shows: those at 0 s and 1 s fail and the one
    // at 2 s finds the folder. The upper limit leaves room for a slow machine but not for the full
    // run of retries.
    EXPECT_GE(ms, 1500);
    EXPECT_LT(ms, 4000);
}

TEST(FIndexAdd, GivesUpAfterSixteenAttempts)
{
    SetUpIndex();
    ASSERT_EQ(rmdir("/volume1/@eaDir/docs"), 0);
    // The pauses are recorded instead of spent; real ones would take 16 s here.
    orvatest::SleepSwitch(true);
    const size_t mark = orvatest::SyslogMark();
    OLIBCErrSet(0);
    ORVAFIndexAdd("/volume1/docs/a.txt", nullptr, 1);
    const std::vector<orvatest::SkippedSleep> sleeps = orvatest::SkippedSleeps();
    orvatest::SleepSwitch(false);
    int cFailures = 0;
    for (const std::string &text : orvatest::SyslogTextsSince(mark)) {
        cFailures += orvatest::TextMatches("findex_queue_append:<digits> Failed to open "
                                           "/volume1/@eaDir/docs/ORVA@file_index_queue (No such file or directory).",
                                           text);
    }
    EXPECT_EQ(cFailures, 16);
    // As many pauses as failures: the last try is followed by one too.
    ASSERT_EQ(sleeps.size(), 16u);
    for (const orvatest::SkippedSleep &s : sleeps) {
        EXPECT_EQ(s.ms, 1000u);
    }
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_FALSE(FileExists(kDocsQueue));
}

TEST(FIndexAdd, PlantedLinkIsNotFollowed)
{
    SetUpIndex();
    WriteFile("/etc/victim", "keep\n");
    ASSERT_EQ(symlink("/etc/victim", kDocsQueue), 0);
    OLIBCErrSet(0);
    ORVAFIndexAdd("/volume1/docs/a.txt", nullptr, 1);
    // The link makes the open fail, with the same code as a missing folder, and the target below
    // keeps its text.
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(ReadFile("/etc/victim"), "keep\n");
}

// The attribute folders are open to every account, as the queue is.
constexpr uid_t kOther = 65534;

// The add in a child, bounded: its error record, or -1 when it did not
// return in time.
int AddWithin(int seconds, const char *szPath, int op)
{
    // No error code is negative here, so -1 stays apart from any record the child returns.
    int err = -1;
    // What the child sets in its error record is not seen in this process, so the record is handed
    // back as the call's result.
    EXPECT_TRUE(orvatest::ReturnsWithin(
        seconds,
        [&] {
            OLIBCErrSet(0);
            ORVAFIndexAdd(szPath, nullptr, op);
            return static_cast<int>(OLIBCErrGet());
        },
        &err));
    return err;
}

TEST(FIndexAdd, LockHeldByAnotherAccount)
{
    SetUpIndex();
    // Makes the queue, so that there is a file for the other account to lock.
    ORVAFIndexAdd("/volume1/docs/a.txt", nullptr, 1);
    {
        // A shared lock is enough to keep out a writer that asks for an exclusive one.
        orvatest::LockHolder holder(kDocsQueue, LOCK_SH, kOther);
        // The retries' time is counted, not spent.
        orvatest::SleepSwitch(true, true);
        const size_t mark = orvatest::SyslogMark();
        EXPECT_EQ(AddWithin(8, "/volume1/docs/b.txt", 1), 0x0400);
        const uint64_t ms = orvatest::SkippedMs();
        orvatest::SleepSwitch(false);
        // The add gives up on the lock after about 5 s of counted time; the 8 s above bound the
        // real time.
        EXPECT_GE(ms, 4900u);
        EXPECT_LE(ms, 5100u);
        EXPECT_TRUE(orvatest::SyslogHas(
            mark, "findex_queue_append:<digits> Failed to lock file. (Resource temporarily unavailable)"));
        EXPECT_EQ(QueueOf(kDocsQueue), "a:a.txt\n");
    }
    // Let go, the next add goes through as ever.
    EXPECT_EQ(AddWithin(8, "/volume1/docs/c.txt", 1), 0);
    // b.txt is missing: a line that could not get the lock is dropped, not kept for the next add.
    EXPECT_EQ(QueueOf(kDocsQueue), "a:a.txt\na:c.txt\n");
}

// A FIFO another account made at a name and keeps open; with feeders, that
// many processes of his keep writing lines into it (its buffer 1 MiB), so a
// reader keeps finding more for as long as they keep up.
class ForeignFifo {
public:
    explicit ForeignFifo(const char *szPath, int feeders = 0) : m_path(szPath)
    {
        int ready[2];
        if (pipe(ready) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            int fd = -1;
            // The order matters: after setuid the process may no longer change its group, and the
            // FIFO must be made after both to belong to the other account. O_RDWR opens a FIFO
            // without waiting for a second party, where a one-way open would block.
            const bool fMade = setgid(kOther) == 0 && setuid(kOther) == 0 && mkfifo(szPath, 0666) == 0 &&
                               (fd = open(szPath, O_RDWR)) >= 0 &&
                               (feeders == 0 || fcntl(fd, F_SETPIPE_SZ, 1 << 20) > 0);
            (void)!write(ready[1], fMade ? "y" : "n", 1);
            // Keeps the FIFO open under the other account until the destructor kills this process.
            for (;;) {
                pause();
            }
        }
        // With this end closed, a child that dies before it answers gives the read below an end of
        // file instead of a wait without end.
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y') << "no FIFO of uid " << kOther << " at " << szPath;
        close(ready[0]);
        // O_NONBLOCK is what ends the loops in Fill and Drain, at a full and at an empty pipe.
        m_fd = open(szPath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(m_fd, 0);
        for (int i = 0; i < feeders; i++) {
            const pid_t pid = fork();
            if (pid == 0) {
                const int fd = setgid(kOther) == 0 && setuid(kOther) == 0 ? open(szPath, O_WRONLY) : -1;
                std::string lines;
                // 1024 lines of 4 bytes make 4096, the most a Linux pipe takes as one piece, so
                // the feeders' writes do not cut into each other's lines.
                while (lines.size() < 4096) {
                    lines += "a:x\n";
                }
                while (fd >= 0 && write(fd, lines.data(), lines.size()) > 0) {
                }
                _exit(1);
            }
            EXPECT_GT(pid, 0);
            // A failed fork returns -1, and kill(-1) in the destructor would signal every process
            // it can reach.
            if (pid > 0) {
                m_feeders.push_back(pid);
            }
        }
    }
    ~ForeignFifo()
    {
        for (pid_t pid : m_feeders) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (m_fd >= 0) {
            close(m_fd);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        // Frees the name: the tests go on to make a real queue there.
        unlink(m_path.c_str());
    }
    // A copy would kill the same processes and close the same descriptor a second time.
    ForeignFifo(const ForeignFifo &) = delete;
    ForeignFifo &operator=(const ForeignFifo &) = delete;

    // Fills the pipe's buffer: a writer that blocks now waits for ever.
    std::string Fill()
    {
        const std::string chunk(512, 'x');
        std::string filled;
        ssize_t n;
        // Chunks of 512 go in whole or not at all, so the returned text is exactly what the pipe
        // holds.
        while ((n = write(m_fd, chunk.data(), chunk.size())) > 0) {
            filled.append(chunk, 0, static_cast<size_t>(n));
        }
        return filled;
    }
    // What the pipe holds.
    std::string Drain()
    {
        std::string text;
        char buf[4096];
        ssize_t n;
        // This object's own descriptor can write too, so the pipe never reports an end; the loop
        // stops when it is empty. With feeders at work it might not stop.
        while ((n = read(m_fd, buf, sizeof(buf))) > 0) {
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }

private:
    std::string m_path;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::vector<pid_t> m_feeders;
};

TEST(FIndexAdd, FifoAtTheQueueNameIsNotWritten)
{
    SetUpIndex();
    // Lets the other account make its FIFO in the folder whatever mode the folder was created
    // with.
    ASSERT_EQ(chmod("/volume1/@eaDir/docs", 0777), 0);
    {
        ForeignFifo fifo(kDocsQueue);
        const LineCase rgCases[] = {
            {1, "/volume1/docs/a.txt", nullptr, "a:a.txt\n"},
            {8, "/volume1/docs", nullptr, "R:\n"},
        };
        for (const LineCase &c : rgCases) {
            SCOPED_TRACE(c.op);
            // Full, so an add that did write would block, and AddWithin would report it as -1.
            const std::string filled = fifo.Fill();
            const size_t mark = orvatest::SyslogMark();
            EXPECT_EQ(AddWithin(8, c.szPath, c.op), 0x0900);
            EXPECT_TRUE(orvatest::SyslogHas(mark,
                                            "findex_queue_append:<digits> Failed to open "
                                            "/volume1/@eaDir/docs/ORVA@file_index_queue (Invalid argument)."));
            // Nothing written nor read: what he put there is left as it was.
            const std::string left = fifo.Drain();
            EXPECT_TRUE(left == filled) << left.size() << " of " << filled.size() << " bytes left";
        }
    }
    // Gone, the queue is made as ever.
    EXPECT_EQ(AddWithin(8, "/volume1/docs/a.txt", 1), 0);
    EXPECT_EQ(QueueOf(kDocsQueue), "a:a.txt\n");
}

TEST(FIndexAdd, FedFifoIsNotReadForPendingReindex)
{
    SetUpIndex();
    ASSERT_EQ(chmod("/volume1/@eaDir/docs", 0777), 0);
    const std::string tmp = std::string(kDocsQueue) + ".tmp";
    struct FifoCase {
        const char *szFifo;
        int err;
        const char *szQueue;
    };
    // Neither holds a re-index that can be read: at the queue's name the add
    // then fails, beside it the re-index is queued.
    const FifoCase rgCases[] = {
        {kDocsQueue, 0x0900, nullptr},
        {tmp.c_str(), 0, "R:\n"},
    };
    for (const FifoCase &c : rgCases) {
        SCOPED_TRACE(c.szFifo);
        ForeignFifo fifo(c.szFifo, 2);
        const size_t mark = orvatest::SyslogMark();
        EXPECT_EQ(AddWithin(5, "/volume1/docs", 8), c.err);
        EXPECT_TRUE(orvatest::SyslogHas(mark, std::string("findex_queue_has_full_index:<digits> Failed to open ") +
                                                  c.szFifo + " (Invalid argument)."));
        // Where the FIFO stands at the queue's own name there is no queue text to compare.
        if (c.szQueue != nullptr) {
            EXPECT_EQ(QueueOf(kDocsQueue), c.szQueue);
            unlink(kDocsQueue);
        }
    }
}

// A file that grows by text the moment it is first read, as if its owner's
// write landed right then: a listener of the kernel's permission events on it
// appends the text before it lets that read go on.
class GrowsWhenRead {
public:
    GrowsWhenRead(const char *szPath, const std::string &text)
    {
        int ready[2];
        if (pipe(ready) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            const int fd = open(szPath, O_WRONLY | O_APPEND);
            // Permission events need a content class group; the plain notification class does not
            // get them.
            const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
            const bool fOk = fd >= 0 && fan >= 0 &&
                             fanotify_mark(fan, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, szPath) == 0;
            (void)!write(ready[1], fOk ? "y" : "n", 1);
            bool fGrown = false;
            alignas(fanotify_event_metadata) char rgBuf[4096];
            ssize_t n;
            while (fOk && ((n = read(fan, rgBuf, sizeof(rgBuf))) > 0 || errno == EINTR)) {
                auto *pEvent = reinterpret_cast<fanotify_event_metadata *>(rgBuf);
                for (; n > 0 && FAN_EVENT_OK(pEvent, n); pEvent = FAN_EVENT_NEXT(pEvent, n)) {
                    // Grows the file once. Later reads, the test's own among them, are just let
                    // through.
                    if (!fGrown) {
                        fGrown = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                    }
                    // The reader stays blocked in its read until this answer is written.
                    const fanotify_response answer = {pEvent->fd, FAN_ALLOW};
                    (void)!write(fan, &answer, sizeof(answer));
                    // Each event brings an open descriptor of the file, which is the listener's to
                    // close.
                    close(pEvent->fd);
                }
            }
            _exit(1);
        }
        close(ready[1]);
        char c = 0;
        // Only noted, not asserted, so that the test can skip where the kernel or the rights do
        // not allow such events.
        m_fWatching = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~GrowsWhenRead()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    GrowsWhenRead(const GrowsWhenRead &) = delete;
    GrowsWhenRead &operator=(const GrowsWhenRead &) = delete;
    bool Watching() const { return m_fWatching; }

private:
    pid_t m_pid = -1;
    bool m_fWatching = false;
};

TEST(FIndexAdd, PendingReindexReadAsFarAsTheSizeAtTheOpen)
{
    SetUpIndex();
    // His working copy, growing while root reads it: what lands after the
    // open is not read, so a file kept growing cannot hold the reader.
    const std::string tmp = std::string(kDocsQueue) + ".tmp";
    WriteFile(tmp, "a:x\n");
    ASSERT_EQ(chown(tmp.c_str(), kOther, kOther), 0);
    GrowsWhenRead grows(tmp.c_str(), "R:\n");
    // The share database is built before, not by the add in its child.
    ORVAShareFree(sharetest::GetShare("docs"));
    if (!grows.Watching()) {
        GTEST_SKIP() << "no fanotify permission events here (CONFIG_FANOTIFY_ACCESS_PERMISSIONS, CAP_SYS_ADMIN)";
    }
    // The file has 4 bytes at the open, and "R:" lands behind them during the first read. Read up
    // to 4 it shows no re-index, so one is queued.
    EXPECT_EQ(AddWithin(5, "/volume1/docs", 8), 0);
    EXPECT_EQ(QueueOf(kDocsQueue), "R:\n");
    EXPECT_EQ(ReadFile(tmp), "a:x\nR:\n");
}

// His sparse working copy: a terabyte of hole costs the reader nothing,
// and what stands in the data beyond it is read as lines.
TEST(FIndexAdd, PendingReindexReadSkipsHoles)
{
    SetUpIndex();
    const std::string tmp = std::string(kDocsQueue) + ".tmp";
    const off_t size = off_t{1} << 40;
    // The share database is built before, not by the add in its child.
    ORVAShareFree(sharetest::GetShare("docs"));
    struct Row {
        const char *szTail;  // written at the end, after the hole
        const char *szQueued;
    };
    // With no tail there is no re-index and one is queued. In "\nR:\n" the line feed ends the
    // hole's line, so "R:" is a line of its own and counts as pending. In the last row the hole's
    // zeros stand before "R:" on the same line, so it does not count.
    for (const Row &row : {Row{"", "R:\n"}, Row{"\nR:\n", nullptr}, Row{"R:\n", "R:\n"}}) {
        SCOPED_TRACE(row.szTail);
        unlink(kDocsQueue);
        unlink(tmp.c_str());
        WriteFile(tmp, "a:x\n");
        ASSERT_EQ(truncate(tmp.c_str(), size), 0);
        const size_t cbTail = strlen(row.szTail);
        const int fd = open(tmp.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // Ends exactly at the size already set: "\nR:\n" goes to size - 4, and the file does not
        // grow.
        ASSERT_EQ(pwrite(fd, row.szTail, cbTail, size - static_cast<off_t>(cbTail)), static_cast<ssize_t>(cbTail));
        close(fd);
        ASSERT_EQ(chown(tmp.c_str(), kOther, kOther), 0);
        EXPECT_EQ(AddWithin(5, "/volume1/docs", 8), 0);
        if (row.szQueued == nullptr) {
            EXPECT_FALSE(FileExists(kDocsQueue));
        } else {
            EXPECT_EQ(QueueOf(kDocsQueue), row.szQueued);
        }
    }
}

TEST(FIndexAdd, QueueOfMoreNamesIsNotWritten)
{
    SetUpIndex();
    // Root's file on the queue's volume, linked at the queue's name as an
    // account could where the kernel lets him link others' files
    // (fs.protected_hardlinks 0); made by root here whatever the setting.
    WriteFile("/volume1/secret", "keep\n");
    // The add gives a queue mode 0644, so 0600 shows below whether the mode was touched through
    // the second name.
    ASSERT_EQ(chmod("/volume1/secret", 0600), 0);
    ASSERT_EQ(link("/volume1/secret", kDocsQueue), 0);
    // Code 8 looks for a pending re-index before it appends, code 1 appends straight away; both
    // must stop at the file.
    for (int op : {1, 8}) {
        SCOPED_TRACE(op);
        const size_t mark = orvatest::SyslogMark();
        OLIBCErrSet(0);
        ORVAFIndexAdd(op == 8 ? "/volume1/docs" : "/volume1/docs/a.txt", nullptr, op);
        EXPECT_EQ(OLIBCErrGet(), 0x0900u);
        EXPECT_TRUE(orvatest::SyslogHas(mark,
                                        "findex_queue_append:<digits> Failed to open "
                                        "/volume1/@eaDir/docs/ORVA@file_index_queue (Too many links)."));
        EXPECT_EQ(ReadFile("/volume1/secret"), "keep\n");
        EXPECT_EQ(orvatest::FileMode("/volume1/secret"), 0600u);
    }
    // Another account's queue of one name is appended to, as every
    // account's writers do.
    ASSERT_EQ(unlink(kDocsQueue), 0);
    WriteFile(kDocsQueue, "a:x\n");
    ASSERT_EQ(chown(kDocsQueue, kOther, kOther), 0);
    ASSERT_EQ(chmod(kDocsQueue, 0666), 0);
    OLIBCErrSet(0);
    ORVAFIndexAdd("/volume1/docs/a.txt", nullptr, 1);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_EQ(QueueOf(kDocsQueue), "a:x\na:a.txt\n");
}

}  // namespace
