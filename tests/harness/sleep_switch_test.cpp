#include <errno.h>
#include <time.h>
#include <sys/sem.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

double Seconds(void (*pfn)())
{
    auto start = std::chrono::steady_clock::now();
    pfn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(SleepSwitch, LongSleepsAreRecordedAndSkipped)
{
    SleepSwitch(true);
    EXPECT_LT(Seconds([] { EXPECT_EQ(sleep(5), 0u); }), 1.0);
    EXPECT_LT(Seconds([] {
                  struct timespec ts = {2, 500000000};
                  EXPECT_EQ(nanosleep(&ts, nullptr), 0);
              }),
              1.0);
    EXPECT_LT(Seconds([] { EXPECT_EQ(usleep(1000000), 0); }), 1.0);
    // Short waits stay real and are not recorded.
    EXPECT_GE(Seconds([] { usleep(200000); }), 0.19);
    // A child program's sleep too (coreutils sleep).
    EXPECT_LT(Seconds([] { RunProgram({"/bin/sleep", "30"}); }), 5.0);

    std::vector<SkippedSleep> v = SkippedSleeps();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].ms, 5000u);
    EXPECT_EQ(v[0].pid, getpid());
    EXPECT_EQ(v[1].ms, 2500u);
    EXPECT_EQ(v[2].ms, 1000u);
    EXPECT_EQ(v[3].ms, 30000u);
    EXPECT_NE(v[3].pid, getpid());
}

TEST(SleepSwitch, OffByDefault)
{
    EXPECT_GE(Seconds([] { sleep(1); }), 0.99);
    SleepSwitch(true);
    SleepSwitch(false);
    EXPECT_GE(Seconds([] { sleep(1); }), 0.99);
    EXPECT_TRUE(SkippedSleeps().empty());
}

TEST(SleepSwitch, HoldKeepsLongSleepsUntilLetGo)
{
    SleepHold(true);
    // Short ones are skipped.
    EXPECT_LT(Seconds([] { usleep(500000); }), 0.4);
    pid_t pid = fork();
    if (pid == 0) {
        sleep(1);
        _exit(7);
    }
    ASSERT_GT(pid, 0);
    // The test's own waits are raw system calls, real under the hold.
    struct timespec tick = {0, 10000000};
    for (int i = 0; i < 1000 && SkippedSleeps().size() < 2; ++i) {
        syscall(SYS_nanosleep, &tick, nullptr);
    }
    // Held past its second, until let go.
    struct timespec past = {1, 500000000};
    syscall(SYS_nanosleep, &past, nullptr);
    int ws = 0;
    EXPECT_EQ(0, waitpid(pid, &ws, WNOHANG));
    SleepHold(false);
    EXPECT_EQ(pid, waitpid(pid, &ws, 0));
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 7) << ws;
    std::vector<SkippedSleep> v = SkippedSleeps();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].ms, 500u);
    EXPECT_EQ(v[0].pid, getpid());
    EXPECT_EQ(v[1].ms, 1000u);
    EXPECT_EQ(v[1].pid, pid);
}

TEST(SleepSwitch, ShortenedSleepsLastTheirFractionRecordedAsAsked)
{
    SleepShorten(100);
    const double secs = Seconds([] { EXPECT_EQ(sleep(3), 0u); });
    EXPECT_GE(secs, 0.29);
    EXPECT_LT(secs, 2.0);
    // Short waits stay real and are not recorded.
    EXPECT_GE(Seconds([] { usleep(200000); }), 0.19);
    std::vector<SkippedSleep> v = SkippedSleeps();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].ms, 3000u);
    SleepShorten(0);
    EXPECT_GE(Seconds([] { sleep(1); }), 0.99);
}

// A semaphore's timed wait that cannot be had passes on the moved clock; one
// that can is taken and skips nothing.
TEST(SleepSwitch, SemaphoreTimeOutPassesOnTheMovedClock)
{
    const int semid = semget(IPC_PRIVATE, 1, 0600);
    ASSERT_GE(semid, 0);
    SleepSwitch(true, true, true);
    struct sembuf take = {0, -1, 0};
    const struct timespec tenSeconds = {10, 0};
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(semtimedop(semid, &take, 1, &tenSeconds), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(SkippedMs(), 10000u);
    ASSERT_EQ(semctl(semid, 0, SETVAL, 1), 0);
    EXPECT_EQ(semtimedop(semid, &take, 1, &tenSeconds), 0);
    EXPECT_EQ(semctl(semid, 0, GETVAL), 0);
    EXPECT_EQ(SkippedMs(), 10000u);
    semctl(semid, 0, IPC_RMID);
}
