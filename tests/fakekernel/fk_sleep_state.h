/* The sleep switch of the stand-in kernel: while on, every sleep of one
 * second or more (sleep, usleep, nanosleep, relative clock_nanosleep) is
 * recorded and returns at once; shorter sleeps run for real, unless the
 * switch is FK_SLEEP_ALL (a long wait made of short retries). FK_SLEEP_HOLD
 * skips the short ones and holds the long ones until the switch leaves that
 * state (30 s at most), every one recorded: a process that starts with a
 * sleep waits for the test. FK_SLEEP_SHORTEN makes each long sleep last
 * msPerSecond for every second asked, recorded as asked; the short ones stay
 * real. With moveClock the monotonic clocks move on by every wait skipped,
 * and the time-outs of poll, ppoll and semtimedop are skipped the same way
 * when nothing is ready at once: a deadline counted on the monotonic clock
 * passes without being spent. Off unless the test made the state file
 * "/.sandbox/fksleep.state" (tests/sandbox/sleep_harness.h), mapped shared
 * by every process of the root. */
#ifndef FK_SLEEP_STATE_H
#define FK_SLEEP_STATE_H

#include <stdint.h>

#define FK_SLEEP_PATH "/.sandbox/fksleep.state"
#define FK_SLEEP_MAGIC 0x464b534cu /* "FKSL" */
#define FK_SLEEP_VERSION 4u
#define FK_SLEEP_LOG 64
#define FK_SLEEP_LONG 1u /* sleeps of a second or more skipped */
#define FK_SLEEP_ALL 2u  /* every sleep skipped */
#define FK_SLEEP_HOLD 3u /* long sleeps held until the switch changes */
#define FK_SLEEP_SHORTEN 4u /* long sleeps shortened to msPerSecond a second */

struct FkSleep {
    int32_t pid;        /* the sleeping process */
    uint32_t reserved;
    uint64_t ms;        /* the time asked for, in milliseconds */
};

struct FkSleepState {
    uint32_t magic;
    uint32_t version;
    uint32_t on;        /* 0: every sleep runs for real; FK_SLEEP_LONG, _ALL, _HOLD, _SHORTEN */
    uint32_t count;     /* sleeps skipped (the log keeps the first FK_SLEEP_LOG) */
    struct FkSleep log[FK_SLEEP_LOG];
    uint64_t totalMs;   /* the time of every skipped sleep, summed */
    uint32_t moveClock; /* 1: skipped waits move the monotonic clocks on */
    uint32_t msPerSecond; /* FK_SLEEP_SHORTEN: what a second asked lasts */
    uint64_t movedMs;   /* how far they moved: never goes back */
};

#endif
