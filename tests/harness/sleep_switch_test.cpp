#include <time.h>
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
