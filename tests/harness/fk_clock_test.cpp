#include <sys/time.h>
#include <time.h>

#include <string>

#include "sandbox/clock_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

// The wall clock stands at the time set, in this process and in a program it
// runs; the monotonic clock keeps running; 0 gives the real clock back.
TEST(FakeClock, SetStandsStillAndResets)
{
    const time_t t = 1733000000;
    SetWallClock(t);
    EXPECT_EQ(time(nullptr), t);
    struct timeval tv;
    ASSERT_EQ(gettimeofday(&tv, nullptr), 0);
    EXPECT_EQ(tv.tv_sec, t);
    EXPECT_EQ(tv.tv_usec, 0);
    struct timespec ts;
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &ts), 0);
    EXPECT_EQ(ts.tv_sec, t);
    std::string out;
    ASSERT_EQ(RunProgram({"/bin/date", "-u", "+%s"}, &out), 0);
    EXPECT_EQ(out, "1733000000\n");

    struct timespec mono1, mono2;
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &mono1), 0);
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &mono2), 0);
    EXPECT_GT(mono2.tv_sec * 1000000000LL + mono2.tv_nsec, mono1.tv_sec * 1000000000LL + mono1.tv_nsec);

    SetWallClock(0);
    EXPECT_GT(time(nullptr), t);
    ASSERT_EQ(RunProgram({"/bin/date", "-u", "+%s"}, &out), 0);
    EXPECT_NE(out, "1733000000\n");
}
