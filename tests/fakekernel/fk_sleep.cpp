// The sleep switch (state in fk_sleep_state.h): long fixed waits of the code
// under test are recorded and skipped, so a test checks them without
// spending them; short waits (lock retries, polling) stay real unless the
// test asks for every wait to be skipped.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "fakekernel_internal.h"
#include "fk_sleep_state.h"

namespace {

FkSleepState *g_pState;

long Raw(long n, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0, long a6 = 0)
{
    return FkRealSyscall(n, a1, a2, a3, a4, a5, a6);
}

// The state when the switch exists; mapped once, looked for on each call
// until then (a test may make it after this process started).
FkSleepState *State()
{
    FkSleepState *p = __atomic_load_n(&g_pState, __ATOMIC_ACQUIRE);
    if (p != nullptr) {
        return p;
    }
    long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(FK_SLEEP_PATH), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    void *pMap = MAP_FAILED;
    if (Raw(SYS_fstat, fd, reinterpret_cast<long>(&st)) == 0 && st.st_size >= static_cast<off_t>(sizeof(FkSleepState))) {
        pMap = reinterpret_cast<void *>(
            Raw(SYS_mmap, 0, sizeof(FkSleepState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    }
    Raw(SYS_close, fd);
    if (pMap == MAP_FAILED) {
        return nullptr;
    }
    p = static_cast<FkSleepState *>(pMap);
    if (p->magic != FK_SLEEP_MAGIC || p->version != FK_SLEEP_VERSION) {
        Raw(SYS_munmap, reinterpret_cast<long>(pMap), sizeof(FkSleepState));
        return nullptr;
    }
    FkSleepState *pOld = nullptr;
    if (!__atomic_compare_exchange_n(&g_pState, &pOld, p, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        Raw(SYS_munmap, reinterpret_cast<long>(pMap), sizeof(FkSleepState));
        return pOld;
    }
    return p;
}

// The state when a wait of ms milliseconds is to be skipped, else null.
FkSleepState *Skippable(uint64_t ms)
{
    FkSleepState *p = State();
    if (p == nullptr) {
        return nullptr;
    }
    const uint32_t on = __atomic_load_n(&p->on, __ATOMIC_ACQUIRE);
    if (on == 0 || (ms < 1000 && (on == FK_SLEEP_LONG || on == FK_SLEEP_SHORTEN))) {
        return nullptr;
    }
    return p;
}

// A time-out is skipped only where the clock moves on with it: the caller
// counts its deadline on that clock and would otherwise wait on regardless.
FkSleepState *TimeOutSkippable(uint64_t ms)
{
    FkSleepState *p = Skippable(ms);
    return p != nullptr && __atomic_load_n(&p->moveClock, __ATOMIC_ACQUIRE) != 0 ? p : nullptr;
}

void Record(FkSleepState *p, uint64_t ms)
{
    if (__atomic_load_n(&p->moveClock, __ATOMIC_ACQUIRE) != 0) {
        __atomic_fetch_add(&p->movedMs, ms, __ATOMIC_ACQ_REL);
    }
    __atomic_fetch_add(&p->totalMs, ms, __ATOMIC_ACQ_REL);
    uint32_t i = __atomic_fetch_add(&p->count, 1, __ATOMIC_ACQ_REL);
    if (i < FK_SLEEP_LOG) {
        p->log[i].pid = static_cast<int32_t>(Raw(SYS_getpid));
        p->log[i].ms = ms;
    }
}

// A real wait of ms milliseconds, whatever signals come meanwhile.
void RealWait(uint64_t ms)
{
    struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000 * 1000};
    while (Raw(SYS_nanosleep, reinterpret_cast<long>(&ts), reinterpret_cast<long>(&ts)) != 0) {
    }
}

// True when a wait of ms milliseconds is skipped (and recorded). A long one
// under the hold waits for the switch to change, bounded so that a test
// that never lets go leaves no process behind for ever; one shortened lasts
// its fraction.
bool Skip(uint64_t ms)
{
    FkSleepState *p = Skippable(ms);
    if (p == nullptr) {
        return false;
    }
    Record(p, ms);
    const uint32_t on = __atomic_load_n(&p->on, __ATOMIC_ACQUIRE);
    if (on == FK_SLEEP_SHORTEN) {
        RealWait(ms * __atomic_load_n(&p->msPerSecond, __ATOMIC_ACQUIRE) / 1000);
        return true;
    }
    for (int i = 0; ms >= 1000 && i < 3000 && __atomic_load_n(&p->on, __ATOMIC_ACQUIRE) == FK_SLEEP_HOLD; ++i) {
        RealWait(10);
    }
    return true;
}

uint64_t Ms(const struct timespec *pTs)
{
    if (pTs == nullptr || pTs->tv_sec < 0 || pTs->tv_nsec < 0) {
        return 0;
    }
    return static_cast<uint64_t>(pTs->tv_sec) * 1000 + static_cast<uint64_t>(pTs->tv_nsec) / 1000000;
}

}  // namespace

int64_t FkSleepMovedNs()
{
    const FkSleepState *p = State();
    return p == nullptr ? 0 : static_cast<int64_t>(__atomic_load_n(&p->movedMs, __ATOMIC_ACQUIRE)) * 1000000;
}

void FkSleepForget()
{
    __atomic_store_n(&g_pState, nullptr, __ATOMIC_RELEASE);
}

extern "C" {

unsigned int sleep(unsigned int sec)
{
    if (Skip(static_cast<uint64_t>(sec) * 1000)) {
        return 0;
    }
    static unsigned int (*s_real_sleep)(unsigned int);
    return REAL(sleep)(sec);
}

int usleep(useconds_t usec)
{
    if (Skip(usec / 1000)) {
        return 0;
    }
    static int (*s_real_usleep)(useconds_t);
    return REAL(usleep)(usec);
}

int nanosleep(const struct timespec *pReq, struct timespec *pRem)
{
    if (Skip(Ms(pReq))) {
        if (pRem != nullptr) {
            pRem->tv_sec = 0;
            pRem->tv_nsec = 0;
        }
        return 0;
    }
    static int (*s_real_nanosleep)(const struct timespec *, struct timespec *);
    return REAL(nanosleep)(pReq, pRem);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *pReq, struct timespec *pRem)
{
    // Absolute deadlines are left alone: they are not waits of a known length.
    if (!(flags & TIMER_ABSTIME) && Skip(Ms(pReq))) {
        if (pRem != nullptr) {
            pRem->tv_sec = 0;
            pRem->tv_nsec = 0;
        }
        return 0;
    }
    static int (*s_real_clock_nanosleep)(clockid_t, int, const struct timespec *, struct timespec *);
    return REAL(clock_nanosleep)(clock, flags, pReq, pRem);
}

// A time-out is skipped only when nothing is ready at once.
int poll(struct pollfd *pFds, nfds_t nFds, int timeoutMs)
{
    static int (*s_real_poll)(struct pollfd *, nfds_t, int);
    FkSleepState *p = timeoutMs > 0 ? TimeOutSkippable(static_cast<uint64_t>(timeoutMs)) : nullptr;
    if (p == nullptr) {
        return REAL(poll)(pFds, nFds, timeoutMs);
    }
    const int r = REAL(poll)(pFds, nFds, 0);
    if (r == 0) {
        Record(p, static_cast<uint64_t>(timeoutMs));
    }
    return r;
}

int ppoll(struct pollfd *pFds, nfds_t nFds, const struct timespec *pTimeout, const sigset_t *pMask)
{
    static int (*s_real_ppoll)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);
    const uint64_t ms = Ms(pTimeout);
    FkSleepState *p = ms > 0 ? TimeOutSkippable(ms) : nullptr;
    if (p == nullptr) {
        return REAL(ppoll)(pFds, nFds, pTimeout, pMask);
    }
    const struct timespec zero = {0, 0};
    const int r = REAL(ppoll)(pFds, nFds, &zero, pMask);
    if (r == 0) {
        Record(p, ms);
    }
    return r;
}

// A semaphore's timed wait (the storage locks' 10 s) is one more deadline
// on the monotonic clock.
int semtimedop(int semid, struct sembuf *pOps, size_t nOps, const struct timespec *pTimeout)
{
    static int (*s_real_semtimedop)(int, struct sembuf *, size_t, const struct timespec *);
    const uint64_t ms = Ms(pTimeout);
    FkSleepState *p = ms > 0 ? TimeOutSkippable(ms) : nullptr;
    if (p == nullptr) {
        return REAL(semtimedop)(semid, pOps, nOps, pTimeout);
    }
    const struct timespec zero = {0, 0};
    const int r = REAL(semtimedop)(semid, pOps, nOps, &zero);
    if (r != 0 && errno == EAGAIN) {
        Record(p, ms);
        errno = EAGAIN;
    }
    return r;
}

}  // extern "C"
