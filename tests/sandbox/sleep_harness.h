// The stand-in kernel's sleep switch (fakekernel/fk_sleep_state.h): while
// on, sleeps of one second or more in any process of the root are recorded
// and return at once (or are held, or shortened).
#ifndef ORVA_TEST_SLEEP_HARNESS_H
#define ORVA_TEST_SLEEP_HARNESS_H

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace orvatest {

struct SkippedSleep {
    pid_t pid;
    uint64_t ms;
};

// Turns the switch on (the record starts empty) or off. With fShortToo
// every sleep is skipped, also the short retries of a lock or a poll: for a
// time-out that the code counts in retries. With fMoveClock the monotonic
// clocks of every process of the root move on by each wait skipped, and
// poll and ppoll time-outs are skipped too when nothing is ready at once: for
// a deadline the code counts on the monotonic clock. The clock never goes
// back; a wait of the test's own that must stay real uses a raw system call.
void SleepSwitch(bool fOn, bool fShortToo = false, bool fMoveClock = false);
// Turns the hold on (the record starts empty) or off: while on, every sleep
// of one second or more in any process of the root waits until it goes off
// (30 s at most) and shorter ones are skipped, all recorded. A background
// process that starts with a sleep does nothing until the test lets go.
void SleepHold(bool fOn);
// Turns the shortening on (the record starts empty) or off (0): while on,
// every sleep of one second or more in any process of the root lasts
// msPerSecond for each second asked, recorded as asked; shorter ones stay
// real. Processes that retry a lock one second apart still race for it,
// in a fraction of the time.
void SleepShorten(uint32_t msPerSecond);
// What a second lasts in the cases that race processes for a lock retried
// one second apart: ten retries still wait 2.5 s, more than ten times the
// longest a holder's work was seen to take beside a build at full load.
constexpr uint32_t kShortSecondMs = 250;
// The milliseconds of every sleep skipped since the switch was turned on.
uint64_t SkippedMs();
// The sleeps skipped since the switch was turned on, in order.
std::vector<SkippedSleep> SkippedSleeps();

}  // namespace orvatest

#endif
