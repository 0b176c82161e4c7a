// A settable wall clock: while the clock file holds a time above 0, time,
// gettimeofday and the realtime clocks of clock_gettime answer it (whole
// seconds, standing still); otherwise the real clock. The monotonic clocks
// keep running, so time-outs measured on them are unaffected, unless the
// sleep switch moves them on by the waits it skips (fk_sleep.cpp).
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>

#include "fakekernel_internal.h"

namespace {

const volatile int64_t *g_pClock;

// The clock file is mapped once it exists (the tests create it when they
// first set the clock); until then every read looks for it again.
int64_t FakeNow()
{
    if (g_pClock == nullptr) {
        const int fd = static_cast<int>(FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(FK_CLOCK_PATH),
                                                      O_RDONLY | O_CLOEXEC, 0, 0, 0));
        if (fd < 0) {
            return 0;
        }
        const long p = FkRealSyscall(SYS_mmap, 0, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0);
        FkRealSyscall(SYS_close, fd, 0, 0, 0, 0, 0);
        if (reinterpret_cast<void *>(p) == MAP_FAILED) {
            return 0;
        }
        g_pClock = reinterpret_cast<const volatile int64_t *>(p);
    }
    return *g_pClock;
}

}  // namespace

void FkClockForget()
{
    g_pClock = nullptr;
}

extern "C" {

time_t time(time_t *pt)
{
    const int saved = errno;
    const int64_t now = FakeNow();
    errno = saved;
    if (now <= 0) {
        return static_cast<time_t>(FkRealSyscall(SYS_time, reinterpret_cast<long>(pt), 0, 0, 0, 0, 0));
    }
    if (pt != nullptr) {
        *pt = static_cast<time_t>(now);
    }
    return static_cast<time_t>(now);
}

int gettimeofday(struct timeval *__restrict ptv, void *__restrict ptz)
{
    const int saved = errno;
    const int64_t now = FakeNow();
    errno = saved;
    if (now <= 0) {
        return static_cast<int>(
            FkRealSyscall(SYS_gettimeofday, reinterpret_cast<long>(ptv), reinterpret_cast<long>(ptz), 0, 0, 0, 0));
    }
    ptv->tv_sec = static_cast<time_t>(now);
    ptv->tv_usec = 0;
    return 0;
}

int clock_gettime(clockid_t clk, struct timespec *pts)
{
    if (clk == CLOCK_REALTIME || clk == CLOCK_REALTIME_COARSE) {
        const int saved = errno;
        const int64_t now = FakeNow();
        errno = saved;
        if (now > 0) {
            pts->tv_sec = static_cast<time_t>(now);
            pts->tv_nsec = 0;
            return 0;
        }
    }
    const int r = static_cast<int>(FkRealSyscall(SYS_clock_gettime, clk, reinterpret_cast<long>(pts), 0, 0, 0, 0));
    if (r == 0 && (clk == CLOCK_MONOTONIC || clk == CLOCK_MONOTONIC_RAW || clk == CLOCK_MONOTONIC_COARSE ||
                   clk == CLOCK_BOOTTIME)) {
        const int saved = errno;
        const int64_t ns = FkSleepMovedNs();
        errno = saved;
        if (ns > 0) {
            const int64_t sum = static_cast<int64_t>(pts->tv_nsec) + ns % 1000000000;
            pts->tv_sec += static_cast<time_t>(ns / 1000000000 + sum / 1000000000);
            pts->tv_nsec = static_cast<long>(sum % 1000000000);
        }
    }
    return r;
}

}  // extern "C"
