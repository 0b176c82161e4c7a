// Named locks: OLIBCFileLock, OLIBCFileUnlock, OLIBCFileLockCheckDir,
// OLIBCFileLockCloseAll.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The file that bit 0x800 of a lock mask guards. Tests take it in this process and probe it with
// OtherCanLock, or let a Holder take it and ask for it here. The low four bits of a mask are a
// flock operation: 5 is LOCK_SH | LOCK_NB, 6 is LOCK_EX | LOCK_NB and 2 is LOCK_EX that blocks, so
// 0x806 asks for this file exclusively without blocking.
const char kInfo[] = "/tmp/lock/lock_orvainfo";

// Whether another process could take the lock file with flock(op | LOCK_NB).
bool OtherCanLock(const char *szPath, int op = LOCK_EX)
{
    // The probe runs in a child, so whatever lock it wins is dropped when the child exits and
    // cannot disturb the test.
    pid_t pid = fork();
    if (pid == 0) {
        // A fresh open gives a new open file description, which flock treats as a rival even
        // though the child also inherits the parent's descriptors.
        int fd = open(szPath, O_RDONLY);
        // A file that cannot be opened ends in 1 as well, so false means either held or not
        // openable. _exit skips the exit handlers and stdio buffers copied from the test process.
        _exit(fd >= 0 && flock(fd, op | LOCK_NB) == 0 ? 0 : 1);
    }
    // If waitpid fails, the status stays -1, which WIFEXITED does not take for a normal exit, so
    // the answer is false.
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process that takes uMask through the lock functions and holds it
// for msHold milliseconds (or until Release).
class Holder {
public:
    // Two pipes tie the processes together: the ready pipe carries one byte telling whether the
    // lock was won, while the go pipe carries no data and signals by being closed. The constructor
    // returns after that byte has come, so the lock is already held when the test goes on.
    Holder(uint32_t uMask, int msHold)
    {
        int rgfdReady[2];
        int rgfdGo[2];
        EXPECT_EQ(pipe(rgfdReady), 0);
        EXPECT_EQ(pipe(rgfdGo), 0);
        m_pid = fork();
        if (m_pid == 0) {
            close(rgfdReady[0]);
            // The child must drop its own copy of the write end, or closing the parent's copy
            // would not bring the end of file that wakes select.
            close(rgfdGo[1]);
            // Time-out 0 makes a non-blocking request give up after one attempt, so a lock already
            // taken elsewhere shows as 'n' and fails the check in the parent.
            char ch = OLIBCFileLock(uMask, 0) == 0 ? 'y' : 'n';
            ssize_t cb = write(rgfdReady[1], &ch, 1);
            fd_set set;
            FD_ZERO(&set);
            FD_SET(rgfdGo[0], &set);
            // Whole seconds and the rest in microseconds: 300 ms becomes {0, 300000} and 20000 ms
            // becomes {20, 0}.
            struct timeval tv = {msHold / 1000, (msHold % 1000) * 1000};
            // Returns when the time is up or when the parent closes its end, since end of file
            // counts as readable.
            select(rgfdGo[0] + 1, &set, nullptr, nullptr, &tv);
            OLIBCFileUnlock(uMask);
            _exit(cb == 1 ? 0 : 1);
        }
        // With this copy closed, a child that dies before writing gives end of file, so the read
        // below returns 0 and fails the check instead of hanging.
        close(rgfdReady[1]);
        close(rgfdGo[0]);
        m_fdGo = rgfdGo[1];
        char ch = 0;
        EXPECT_EQ(read(rgfdReady[0], &ch, 1), 1);
        EXPECT_EQ(ch, 'y');
        close(rgfdReady[0]);
    }
    // Leaving the test's scope, also through a failed ASSERT, ends the child, so a 20 second
    // holder does not outlive its test.
    ~Holder() { Release(); }
    void Release()
    {
        if (m_pid > 0) {
            // Closing the last write end wakes the child's select early. The waitpid after it
            // returns once the child has unlocked and exited, so the lock is free when Release
            // returns.
            close(m_fdGo);
            waitpid(m_pid, nullptr, 0);
            // Makes a second call harmless, as when the destructor follows an explicit Release.
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_fdGo = -1;
};

// Uses the steady clock, so a change of the system time does not upset the measured waits.
double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Counts the opens of a lock file from now on: one per attempt.
int CountOpens(const char *szPath)
{
    // The number lies far above the 101 opens that the longest wait here expects. The returned id
    // is what Opens needs to read the count.
    return FaultAdd(FK_OP_OPEN, szPath, 1000000000u);
}

// Takes an id from CountOpens and reads that entry's call counter with an atomic load.
unsigned Opens(int id)
{
    return __atomic_load_n(&FakeKernel()->faults[id].calls, __ATOMIC_ACQUIRE);
}

}  // namespace

TEST(Lock, FirstCallMakesTheDirectoryAndEveryLockFile)
{
    // This mask would turn 0755 into 0700 and 0644 into 0600, so the modes checked below show that
    // the caller's umask has no say in them.
    umask(077);
    ASSERT_FALSE(FileExists("/tmp/lock"));
    // Asks for a single lock, yet the whole set of files has to exist afterwards.
    ASSERT_EQ(OLIBCFileLock(0x805, 0), 0);
    EXPECT_EQ(FileMode("/tmp/lock"), 0755u);
    const char *const rgszNames[] = {
        "lock_orvainfo", "lock_pw",        "lock_gr",          "lock_rc",           "lock_host",
        "lock_smb",      "lock_exports",   "lock_nw",          "lock_apple",        "lock_snmp",
        "lock_win",      "lock_tapebkp",   "lock_connect",     "lock_usbidmap",     "lock_duseruid",
        "lock_dusergid", "lock_fstab",     "lock_hotswap",     "lock_space",        "lock_ttys1",
        "lock_srvmgr",   "lock_orvamount", "lock_lunbkptask",  "lock_lunbkp_env",   "lock_pkg",
        "lock_ftp_currlog", "lock_sshd_refernce", "lock_sftp_currlog"};
    for (const char *szName : rgszNames) {
        std::string path = std::string("/tmp/lock/") + szName;
        EXPECT_TRUE(FileExists(path)) << path;
        EXPECT_EQ(FileMode(path), 0644u) << path;
    }
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
}

TEST(Lock, EachBitGuardsItsOwnFile)
{
    struct Case {
        uint32_t uBit;
        const char *szFile;
    } const cases[] = {
        {0x800, "lock_orvainfo"},    {0x10, "lock_pw"},          {0x20, "lock_gr"},
        {0x80, "lock_rc"},           {0x100, "lock_host"},       {0x40, "lock_smb"},
        {0x200, "lock_exports"},     {0x400, "lock_nw"},         {0x1000, "lock_apple"},
        {0x2000, "lock_snmp"},       {0x4000, "lock_win"},       {0x8000, "lock_tapebkp"},
        {0x10000, "lock_connect"},   {0x20000, "lock_usbidmap"}, {0x40000, "lock_duseruid"},
        {0x80000, "lock_dusergid"},  {0x100000, "lock_fstab"},   {0x200000, "lock_hotswap"},
        {0x400000, "lock_space"},    {0x800000, "lock_ttys1"},   {0x1000000, "lock_srvmgr"},
        {0x2000000, "lock_orvamount"}, {0x4000000, "lock_lunbkptask"}, {0x8000000, "lock_lunbkp_env"},
        {0x10000000, "lock_pkg"},    {0x20000000, "lock_ftp_currlog"}, {0x40000000, "lock_sshd_refernce"},
        {0x80000000, "lock_sftp_currlog"},
    };
    for (const Case &c : cases) {
        std::string path = std::string("/tmp/lock/") + c.szFile;
        // The 6 adds LOCK_EX | LOCK_NB to the lock bit: 0x10 becomes 0x16.
        ASSERT_EQ(OLIBCFileLock(c.uBit | 6, 0), 0) << c.szFile;
        // Even a shared probe must fail, which proves that the lock is exclusive and not merely
        // shared.
        EXPECT_FALSE(OtherCanLock(path.c_str(), LOCK_SH)) << c.szFile;
        // While another bit is held, lock_orvainfo must stay free, so a bit that locked the wrong
        // file or an extra one here would show.
        EXPECT_TRUE(OtherCanLock(kInfo) || c.uBit == 0x800) << c.szFile;
        EXPECT_EQ(OLIBCFileUnlock(c.uBit), 0);
        EXPECT_TRUE(OtherCanLock(path.c_str())) << c.szFile;
    }
}

TEST(Lock, CountedPerProcess)
{
    ASSERT_EQ(OLIBCFileLock(0x805, 0), 0);
    // The second request raises the count to 2, so it takes two unlocks to free the file.
    ASSERT_EQ(OLIBCFileLock(0x805, 0), 0);
    EXPECT_EQ(OLIBCFileUnlock(0x80F), 0);  // the low four bits are ignored
    EXPECT_FALSE(OtherCanLock(kInfo));
    // A shared probe gets through while the exclusive one above fails: the remaining hold is still
    // a shared one.
    EXPECT_TRUE(OtherCanLock(kInfo, LOCK_SH));
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(OtherCanLock(kInfo));
    // Not held: nothing to give back.
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
    // Held exclusive, asked shared: counted.
    ASSERT_EQ(OLIBCFileLock(0x806, 0), 0);
    ASSERT_EQ(OLIBCFileLock(0x805, 0), 0);
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
    // After one of two unlocks even a shared probe fails, so the shared request did not turn the
    // exclusive lock into a shared one.
    EXPECT_FALSE(OtherCanLock(kInfo, LOCK_SH));
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(OtherCanLock(kInfo));
}

TEST(Lock, ExclusiveOnAHeldSharedLockIsRefusedAtOnce)
{
    ASSERT_EQ(OLIBCFileLock(0x805, 0), 0);
    // 0x25 holds lock_gr shared, which makes the mask 0x36 below fail on its second lock.
    ASSERT_EQ(OLIBCFileLock(0x20 | 5, 0), 0);
    // Blocking or not, with a time-out or not: refused at once, and nothing
    // of the request stays held (lock_pw, taken before lock_gr is refused).
    for (uint32_t uMask : {0x806u, 0x802u, 0x36u}) {
        // 0x806 is exclusive without blocking, 0x802 exclusive and blocking, and 0x36 asks for
        // lock_pw and lock_gr together.
        auto t0 = std::chrono::steady_clock::now();
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileLock(uMask, 5), -1) << std::hex << uMask;
        // A retry loop would use up the 5 seconds, so the short limit shows that no waiting is
        // done for a lock this same process holds.
        EXPECT_LT(SecondsSince(t0), 0.5);
        EXPECT_EQ(OLIBCErrGet(), 0x0400u);
        EXPECT_STREQ(OLIBCErrGetFile(), "file_lock");
    }
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw"));
    // Each lock is held once still.
    EXPECT_FALSE(OtherCanLock("/tmp/lock/lock_gr"));
    // One unlock has to free the file: a count left behind by a refused request would keep it
    // held.
    EXPECT_EQ(OLIBCFileUnlock(0x20), 0);
    EXPECT_FALSE(OtherCanLock(kInfo));
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_gr"));
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(OtherCanLock(kInfo));
}

TEST(Lock, ContendedExclusiveTimesOutAfterTwentyAttemptsASecond)
{
    // The 20 seconds outlast the waits of 5 and 1 seconds below, so the lock cannot come free
    // halfway. The destructor cuts the rest short.
    Holder holder(0x806, 20000);
    // Set up after the holder has its lock, so the holder's own open is not part of the count.
    int id = CountOpens(kInfo);
    auto t0 = std::chrono::steady_clock::now();
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileLock(0x806, 5), -1);
    double sec = SecondsSince(t0);
    // Time-out 5 gives one first attempt and 5 x 20 = 100 retries. The 100 pauses of 50 ms between
    // them make up the 5.0 seconds checked next.
    EXPECT_EQ(Opens(id), 101u);  // 20 t + 1
    EXPECT_GE(sec, 5.0);
    EXPECT_LT(sec, 6.5);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    // A shared request waits just the same.
    id = CountOpens(kInfo);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(OLIBCFileLock(0x805, 1), -1);
    // One second gives 20 retries and the first attempt.
    EXPECT_EQ(Opens(id), 21u);
    EXPECT_GE(SecondsSince(t0), 1.0);
    // Time-out 0: one attempt, no sleep.
    id = CountOpens(kInfo);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(OLIBCFileLock(0x806, 0), -1);
    EXPECT_EQ(Opens(id), 1u);
    // The limit lies below one pause of 50 ms, so a single sleep would break it.
    EXPECT_LT(SecondsSince(t0), 0.04);
    // Below -1: no attempt at all.
    id = CountOpens(kInfo);
    EXPECT_EQ(OLIBCFileLock(0x806, -2), -1);
    EXPECT_EQ(Opens(id), 0u);
}

TEST(Lock, SharedHoldersShareAndExclusiveWaitsForThem)
{
    Holder holder(0x805, 300);
    EXPECT_EQ(OLIBCFileLock(0x805, 0), 0);
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
    // The other process lets go after 300 ms: a retry 50 ms later wins.
    int id = CountOpens(kInfo);
    auto t0 = std::chrono::steady_clock::now();
    // Exclusive against another process's shared lock is retried, unlike against a shared lock of
    // this process, which is refused at once.
    EXPECT_EQ(OLIBCFileLock(0x806, 5), 0);
    double sec = SecondsSince(t0);
    // Below 300 ms because the holder's time began before t0, while this process was still taking
    // and returning its shared lock.
    EXPECT_GE(sec, 0.2);
    EXPECT_LT(sec, 1.5);
    EXPECT_GE(Opens(id), 3u);
    EXPECT_FALSE(OtherCanLock(kInfo, LOCK_SH));
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
}

TEST(Lock, BlockingRequestWaitsInsideFlock)
{
    Holder holder(0x806, 300);
    int id = CountOpens(kInfo);
    auto t0 = std::chrono::steady_clock::now();
    // 0x802 lacks LOCK_NB, so the request waits for the holder although the time-out is 0.
    EXPECT_EQ(OLIBCFileLock(0x802, 0), 0);
    EXPECT_GE(SecondsSince(t0), 0.2);
    // A retry loop opens the file anew for every attempt, so one open after the wait shows that it
    // was spent in a single flock call.
    EXPECT_EQ(Opens(id), 1u);
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
}

TEST(Lock, UnopenableFileReleasesTheOthersBeforeEachRetry)
{
    // Makes the files beforehand, so that opens for creating them are not counted and the fault
    // below does not hit their creation.
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    int idPw = CountOpens("/tmp/lock/lock_pw");
    int idGr = CountOpens("/tmp/lock/lock_gr");
    FaultAdd(FK_OP_OPEN, "/tmp/lock/lock_smb", 1, EACCES, 0);
    OLIBCErrSet(0);
    // 0x76 asks for lock_pw, lock_gr and lock_smb exclusively. The first two can be had, the third
    // cannot be opened, and one second allows 21 attempts.
    EXPECT_EQ(OLIBCFileLock(0x76, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    // Opened anew every attempt, so given back every time.
    EXPECT_EQ(Opens(idPw), 21u);
    EXPECT_EQ(Opens(idGr), 21u);
    // The holder below has to open lock_smb, so the fault must be gone first.
    FaultClearAll();
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw"));
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_gr"));
    // lock_smb held elsewhere: the same.
    Holder holder(0x46, 20000);
    EXPECT_EQ(OLIBCFileLock(0x76, 0), -1);
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw"));
    // Counts held before the call are as they were.
    ASSERT_EQ(OLIBCFileLock(0x16, 0), 0);
    EXPECT_EQ(OLIBCFileLock(0x76, 0), -1);
    // lock_pw was held once before the refused request. If that request had left its own count,
    // this one unlock would not free the file.
    EXPECT_EQ(OLIBCFileUnlock(0x10), 0);
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw"));
}

TEST(Lock, MasksWithoutLocksAndBadOperations)
{
    // Without any lock bit there is nothing to take, and the call succeeds even with operation 0.
    EXPECT_EQ(OLIBCFileLock(0x6, 0), 0);
    EXPECT_EQ(OLIBCFileLock(0x0, 0), 0);
    // The low bits 0, 3, 8 and 7 are neither a plain shared nor a plain exclusive request: 3 and 7
    // set LOCK_SH and LOCK_EX together, and 8 is LOCK_UN.
    for (uint32_t uMask : {0x800u, 0x803u, 0x808u, 0x807u}) {
        size_t mark = SyslogMark();
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileLock(uMask, 0), -1) << std::hex << uMask;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_TRUE(SyslogHas(mark, "file_lock:<digits> Invaild Argument (<any>)=[0]"));
    }
    EXPECT_TRUE(OtherCanLock(kInfo));
}

TEST(Lock, DirectoryOrLockFileThatCannotBeMade)
{
    // A plain file under the folder's name keeps the folder from being made.
    WriteFile("/tmp/lock", "not a directory");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileLock(0x806, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0C00u);
    EXPECT_EQ(OLIBCFileLockCheckDir(), -1);
    unlink("/tmp/lock");

    // A folder stands where lock_pw belongs. The request below is for lock_orvainfo alone, yet it
    // fails, because the check covers the whole set of files.
    MkdirP("/tmp/lock/lock_pw");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileLock(0x806, 5), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_STREQ(OLIBCErrGetFile(), "file_lock_check_dir");
}

// A complete lock folder is not looked at file by file again while its
// modification time stands; creating, removing or replacing a file changes it.
TEST(Lock, CheckRemembersACompleteFolderUntilItChanges)
{
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    const struct timespec old[2] = {{time(nullptr) - 10, 0}, {time(nullptr) - 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/lock", old, 0), 0);
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);  // found complete, remembered
    // A removal hidden by putting the time back is not seen...
    ASSERT_EQ(unlink("/tmp/lock/lock_pw"), 0);
    // The unlink changed the folder's modification time, so it is set back to the remembered value
    // to hide the removal.
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/lock", old, 0), 0);
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    EXPECT_FALSE(FileExists("/tmp/lock/lock_pw"));
    // ...any other change of the folder is.
    const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/lock", now, 0), 0);
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    EXPECT_TRUE(FileExists("/tmp/lock/lock_pw"));

    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/lock", old, 0), 0);
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    ASSERT_EQ(unlink("/tmp/lock/lock_gr"), 0);
    // 0x26 takes lock_gr exclusively. Locking runs the folder check itself, which notices the
    // unlink by the changed time and makes the file again.
    ASSERT_EQ(OLIBCFileLock(0x26, 0), 0);
    EXPECT_TRUE(FileExists("/tmp/lock/lock_gr"));
    EXPECT_EQ(OLIBCFileUnlock(0x20), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/lock", old, 0), 0);
    ASSERT_EQ(OLIBCFileLockCheckDir(), 0);
    ASSERT_EQ(unlink("/tmp/lock/lock_gr"), 0);
    // Something exists under the name, but a folder cannot serve as a lock file, so the check must
    // fail instead of counting the set as complete.
    MkdirP("/tmp/lock/lock_gr");
    EXPECT_EQ(OLIBCFileLockCheckDir(), -1);
}

TEST(Lock, FailedCloseFreesTheLockAndIsReported)
{
    ASSERT_EQ(OLIBCFileLock(0x816, 0), 0);
    // The fault makes the close of lock_pw fail with EIO, while the close of lock_orvainfo is left
    // alone.
    FaultAdd(FK_OP_CLOSE, "/tmp/lock/lock_pw", 1, EIO);
    EXPECT_EQ(OLIBCFileUnlock(0x10), -1);
    FaultClearAll();
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw"));
    EXPECT_FALSE(OtherCanLock(kInfo));
    // lock_pw is free in the table: taken anew.
    ASSERT_EQ(OLIBCFileLock(0x16, 0), 0);
    EXPECT_EQ(OLIBCFileUnlock(0x810), 0);
    EXPECT_TRUE(OtherCanLock(kInfo));
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw"));
}

TEST(Lock, CloseAllInAChildLeavesTheLocksWithTheParent)
{
    ASSERT_EQ(OLIBCFileLock(0x806, 0), 0);
    ASSERT_EQ(OLIBCFileLock(0x15, 0), 0);
    // The child inherits descriptors that share the parent's open file descriptions. An explicit
    // LOCK_UN there would take the parent's locks away, while a close leaves them standing as long
    // as the parent's copies are open.
    pid_t pid = fork();
    if (pid == 0) {
        int ret = OLIBCFileLockCloseAll();
        // The table is empty here: nothing to unlock, and the locks can be
        // taken anew only once the parent lets go.
        int retUnlock = OLIBCFileUnlock(0xFFFFFFF0u);
        // With the table empty this is a new open of the file, which conflicts with the parent's
        // lock and gets -1.
        int retLock = OLIBCFileLock(0x806, 0);
        // The results travel through the exit status, since an expectation that fails in the child
        // would not be recorded in the parent.
        _exit(ret == 0 && retUnlock == 0 && retLock == -1 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(OtherCanLock(kInfo, LOCK_SH));
    EXPECT_FALSE(OtherCanLock("/tmp/lock/lock_pw"));
    // lock_pw was taken with 0x15, a shared request, so a shared probe passes where the exclusive
    // one fails.
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw", LOCK_SH));

    // In the holder itself it drops every lock: its files are closed.
    EXPECT_EQ(OLIBCFileLockCloseAll(), 0);
    EXPECT_TRUE(OtherCanLock(kInfo));
    EXPECT_TRUE(OtherCanLock("/tmp/lock/lock_pw"));
    EXPECT_EQ(OLIBCFileLock(0x806, 0), 0);
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
}

TEST(Lock, ProgramsStartedByTheHolderKeepNoLock)
{
    FakeProgram cfg;
    cfg.sleepMs = 1000;
    InstallFakeProgram("/usr/bin/orvatest-long", cfg);
    ASSERT_EQ(OLIBCFileLock(0x806, 0), 0);
    char szProg[] = "/usr/bin/orvatest-long";
    char *rgszArgv[] = {szProg, nullptr};
    // Started without closing the lock table: the files close on exec.
    ASSERT_EQ(OLIBCProcExecv(szProg, rgszArgv, 0), 0);
    // Leaves time for the program to start. It sleeps for 1000 ms, so it is still running when the
    // lock is given back.
    usleep(100000);
    EXPECT_EQ(OLIBCFileUnlock(0x800), 0);
    // A descriptor that survived exec would keep the open file description alive in the running
    // program, and could keep the lock with it.
    EXPECT_TRUE(OtherCanLock(kInfo));
    int status = 0;
    // Reaps the started program, so it does not remain as a zombie.
    EXPECT_GT(wait(&status), 0);
}
