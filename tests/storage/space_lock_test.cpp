// Storage locks: ORVASpaceLock, ORVASpaceUnlock, ORVASpaceLockPathGet.
#include <errno.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "space_lock_holder.h"

using namespace orvatest;

namespace {

// Type 0x10 and this path must stay a pair, as in the table of TypesAndPaths: the tests lock by
// the type but look at the file through the path.
const uint32_t kTrg = 0x10;
const char kTrgPath[] = "/tmp/space/lock/action_iscsi_trg_conf.lock";

int SemValue(int semid)
{
    // GETVAL gives 0 while the lock is held and 1 when it is free. A failed semctl gives -1, so a
    // missing semaphore passes for neither.
    return semctl(semid, 0, GETVAL);
}

// This type is what a signal handler may write while the interrupted code reads it.
volatile sig_atomic_t g_nAlarms = 0;

void OnAlarm(int)
{
    g_nAlarms = g_nAlarms + 1;
}

}  // namespace

TEST(SpaceLock, FirstLockMakesFolderFileAndPrivateSemaphore)
{
    ASSERT_FALSE(FileExists("/tmp/space"));
    // A mask of 077 would cut 0755 to 0700 and 0644 to 0600, so the modes expected below show that
    // the lock call does not leave them to the caller's umask.
    mode_t old = umask(077);
    int semid = ORVASpaceLock(kTrg, 10);
    umask(old);
    ASSERT_GE(semid, 0);
    EXPECT_EQ(FileMode("/tmp/space"), 0755u);
    EXPECT_EQ(FileMode("/tmp/space/lock"), 0755u);
    EXPECT_EQ(FileMode(kTrgPath), 0644u);
    EXPECT_EQ(ReadFile(kTrgPath), "");
    // The key outside services compute finds the same semaphore.
    EXPECT_EQ(semget(ftok(kTrgPath, 0), 0, 0), semid);
    struct semid_ds ds = {};
    ASSERT_EQ(semctl(semid, 0, IPC_STAT, &ds), 0);
    // The lock file is readable by everyone (0644), so any account can compute the key, but 0600
    // keeps the semaphore itself to its owner.
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(ds.sem_nsems, 1u);
    EXPECT_EQ(SemValue(semid), 0);
    ORVASpaceUnlock(semid);
    EXPECT_EQ(SemValue(semid), 1);
    auto t0 = std::chrono::steady_clock::now();
    // With the set already there, a lock must reuse it: same id, and no wait although the timeout
    // is 0.
    EXPECT_EQ(ORVASpaceLock(kTrg, 0), semid);
    EXPECT_LT(SecondsSince(t0), 0.5);
    ORVASpaceUnlock(semid);
}

TEST(SpaceLock, HeldElsewhereTimesOutQuietly)
{
    SpaceLockHolder holder(kTrg);
    struct Case {
        int secTimeout;
        double minSec;
        // A limit of 1 must really wait about a second, while 0 is a try that comes back at once.
        double maxSec;
    } const cases[] = {{1, 0.95, 1.8}, {0, 0.0, 0.3}};
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        // Cleared in each round, so that 0x2E00 must come from this call and not from the round
        // before.
        OLIBCErrSet(0);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ORVASpaceLock(kTrg, c.secTimeout), -1) << c.secTimeout;
        double sec = SecondsSince(t0);
        EXPECT_GE(sec, c.minSec) << c.secTimeout;
        EXPECT_LT(sec, c.maxSec) << c.secTimeout;
        EXPECT_EQ(OLIBCErrGet(), 0x2E00u);
        // Running out of time is an ordinary result for the caller to handle, so it leaves nothing
        // in the syslog.
        EXPECT_TRUE(SyslogTextsSince(mark).empty());
    }
}

TEST(SpaceLock, ComesAtOnceAfterTheHolderLetsGoOrDies)
{
    {
        // The inner scope ends this holder before the second one is made, since both want the same
        // single unit.
        SpaceLockHolder holder(kTrg);
        holder.Release();
        int semid = ORVASpaceLock(kTrg, 0);
        EXPECT_GE(semid, 0);
        ORVASpaceUnlock(semid);
    }
    SpaceLockHolder holder(kTrg);
    holder.Kill();
    // The kernel's undo gave the unit back.
    int semid = ORVASpaceLock(kTrg, 0);
    EXPECT_GE(semid, 0);
    // Together with the 1 after the unlock, this shows that exactly one unit came back. An extra
    // one would give 1 here and 2 below.
    EXPECT_EQ(SemValue(semid), 0);
    ORVASpaceUnlock(semid);
    EXPECT_EQ(SemValue(semid), 1);
}

TEST(SpaceLock, WithoutLimitWaitsForTheRelease)
{
    SpaceLockHolder holder(kTrg, 300);
    auto t0 = std::chrono::steady_clock::now();
    int semid = ORVASpaceLock(kTrg, -1);
    EXPECT_GE(semid, 0);
    // The holder lets go after 300 ms. The bound is a little lower because part of that time may
    // have passed before t0 was taken.
    EXPECT_GE(SecondsSince(t0), 0.25);
    ORVASpaceUnlock(semid);
}

TEST(SpaceLock, NotCountedPerProcess)
{
    // A process that already holds a type is refused like any other. Code holding a lock must
    // therefore not call something that takes the same type, and with -1 it would wait for itself.
    int semid = ORVASpaceLock(0x2, 0);
    ASSERT_GE(semid, 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceLock(0x2, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2E00u);
    // Other types are other semaphores.
    int semidOther = ORVASpaceLock(0x4, 0);
    EXPECT_GE(semidOther, 0);
    EXPECT_NE(semidOther, semid);
    ORVASpaceUnlock(semidOther);
    ORVASpaceUnlock(semid);
}

TEST(SpaceLock, HandledSignalDoesNotShortenTheWait)
{
    struct sigaction sa = {};
    struct sigaction saOld = {};
    sa.sa_handler = OnAlarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: the wait sees EINTR
    ASSERT_EQ(sigaction(SIGALRM, &sa, &saOld), 0);
    SpaceLockHolder holder(kTrg, 2000);
    g_nAlarms = 0;
    alarm(1);
    auto t0 = std::chrono::steady_clock::now();
    int semid = ORVASpaceLock(kTrg, 3);
    double sec = SecondsSince(t0);
    // Put back right after the wait, before the checks, so that later code sees the earlier
    // SIGALRM action.
    sigaction(SIGALRM, &saOld, nullptr);
    EXPECT_GE(semid, 0);
    EXPECT_EQ(g_nAlarms, 1);
    // The alarm comes at 1 s, the release at 2 s and the limit at 3 s. Giving up on the signal
    // would end near 1 s, so a time around 2 s shows the wait went on to the release.
    EXPECT_GE(sec, 1.8);
    EXPECT_LT(sec, 2.9);
    ORVASpaceUnlock(semid);
}

TEST(SpaceLock, TypesAndPaths)
{
    struct Row {
        uint32_t type;
        const char *szPath;
    } const rows[] = {
        {0x1, "/tmp/space/lock/action_batch.lock"},
        {0x80, "/tmp/space/lock/action_service.lock"},
        {0x2, "/tmp/space/lock/action_lvm_vg.lock"},
        {0x4, "/tmp/space/lock/action_iscsi_progress.lock"},
        {0x8, "/tmp/space/lock/action_iscsi_lun_conf.lock"},
        {0x10, "/tmp/space/lock/action_iscsi_trg_conf.lock"},
        {0x20, "/tmp/space/lock/action_iscsi_mapping_conf.lock"},
        {0x40, "/tmp/space/lock/action_iscsi_acl_conf.lock"},
        {0x100, "/tmp/space/lock/action_lunbkpfile_conf.lock"},
    };
    for (const Row &row : rows) {
        const char *szPath = ORVASpaceLockPathGet(row.type);
        ASSERT_NE(szPath, nullptr) << std::hex << row.type;
        EXPECT_STREQ(szPath, row.szPath);
        int semid = ORVASpaceLock(row.type, 0);
        EXPECT_GE(semid, 0) << std::hex << row.type;
        EXPECT_TRUE(FileExists(row.szPath));
        ORVASpaceUnlock(semid);
    }
    size_t mark = SyslogMark();
    // A type names one lock and is not a mask: no bit, two bits joined (0x3 is 0x1 with 0x2, 0x110
    // is 0x100 with 0x10) and the bit after the table's last are all refused.
    for (uint32_t type : {0x0u, 0x3u, 0x200u, 0x110u}) {
        EXPECT_EQ(ORVASpaceLockPathGet(type), nullptr) << std::hex << type;
        OLIBCErrSet(0);
        EXPECT_EQ(ORVASpaceLock(type, 0), -1) << std::hex << type;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    OLIBCErrSet(0);
    // The unlock is judged by the error code alone, which is why the code is cleared first.
    ORVASpaceUnlock(-1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

TEST(SpaceLock, AnotherAccountCannotTakeRootsLock)
{
    // One lock and unlock beforehand leaves the file and a free semaphore in place, so the child's
    // failure cannot come from the lock being held.
    int semid = ORVASpaceLock(kTrg, 0);
    ASSERT_GE(semid, 0);
    ORVASpaceUnlock(semid);
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process may no longer change it. Exit
        // code 2 tells a failed switch from 1, a lock wrongly obtained.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
        // copied from the test process.
        _exit(ORVASpaceLock(kTrg, 0) == -1 ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SemValue(semid), 1);
}

TEST(SpaceLock, UntrustedFolderIsRefusedAndNothingMadeThroughIt)
{
    struct Case {
        const char *szName;
        // The set-up returns void because ASSERT_EQ can only be used in a function without a
        // result.
        void (*pfnSetUp)();
        const char *szElsewhere;  // where nothing may appear
    } const cases[] = {
        {"space is a link",
         [] {
             MkdirP("/tmp/elsewhere", 0777);
             ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/space"), 0);
         },
         "/tmp/elsewhere"},
        {"space owned by another account",
         [] {
             // The folder is open to everyone, so that its owner, not missing write permission, is
             // what sets this case apart.
             MkdirP("/tmp/space", 0777);
             ASSERT_EQ(chown("/tmp/space", 65534, 65534), 0);
         },
         "/tmp/space"},
        {"lock is a link",
         [] {
             MkdirP("/tmp/space", 0755);
             MkdirP("/tmp/elsewhere", 0777);
             ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/space/lock"), 0);
         },
         "/tmp/elsewhere"},
    };
    for (const Case &c : cases) {
        // Both names are given because rm removes a link itself and not the folder it points to.
        RunProgram({"/bin/rm", "-rf", "/tmp/space", "/tmp/elsewhere"});
        c.pfnSetUp();
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVASpaceLock(kTrg, 0), -1) << c.szName;
        EXPECT_TRUE(SyslogHas(mark, std::string("space_lock:<digits> failed to fopen(") + kTrgPath +
                                        "), errno=<any>"))
            << c.szName;
        std::string out;
        // With -mindepth 1 find leaves out the starting folder, so empty output means nothing was
        // made inside it.
        RunProgram({"/usr/bin/find", c.szElsewhere, "-mindepth", "1"}, &out);
        EXPECT_EQ(out, "") << c.szName;
    }
}
