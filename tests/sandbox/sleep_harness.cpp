#include "sleep_harness.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../fakekernel/fk_sleep_state.h"

namespace orvatest {

namespace {

FkSleepState *g_pSleep;

FkSleepState *Map()
{
    if (g_pSleep != nullptr) {
        return g_pSleep;
    }
    int fd = open(FK_SLEEP_PATH, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(FkSleepState)) != 0) {
        ADD_FAILURE() << "cannot make " << FK_SLEEP_PATH << ": " << strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    void *p = mmap(nullptr, sizeof(FkSleepState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        ADD_FAILURE() << "mmap " << FK_SLEEP_PATH << ": " << strerror(errno);
        return nullptr;
    }
    g_pSleep = static_cast<FkSleepState *>(p);
    if (g_pSleep->magic != FK_SLEEP_MAGIC) {
        g_pSleep->version = FK_SLEEP_VERSION;
        __atomic_store_n(&g_pSleep->magic, FK_SLEEP_MAGIC, __ATOMIC_RELEASE);
    }
    return g_pSleep;
}

}  // namespace

void SleepSwitch(bool fOn, bool fShortToo, bool fMoveClock)
{
    FkSleepState *p = Map();
    ASSERT_NE(p, nullptr);
    if (fOn) {
        __atomic_store_n(&p->count, 0, __ATOMIC_RELEASE);
        __atomic_store_n(&p->totalMs, 0, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&p->moveClock, fOn && fMoveClock ? 1u : 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&p->on, !fOn ? 0u : fShortToo ? FK_SLEEP_ALL : FK_SLEEP_LONG, __ATOMIC_RELEASE);
}

void SleepHold(bool fOn)
{
    FkSleepState *p = Map();
    ASSERT_NE(p, nullptr);
    if (fOn) {
        __atomic_store_n(&p->count, 0, __ATOMIC_RELEASE);
        __atomic_store_n(&p->totalMs, 0, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&p->moveClock, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&p->on, fOn ? FK_SLEEP_HOLD : 0u, __ATOMIC_RELEASE);
}

void SleepShorten(uint32_t msPerSecond)
{
    FkSleepState *p = Map();
    ASSERT_NE(p, nullptr);
    if (msPerSecond != 0) {
        __atomic_store_n(&p->count, 0, __ATOMIC_RELEASE);
        __atomic_store_n(&p->totalMs, 0, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&p->moveClock, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&p->msPerSecond, msPerSecond, __ATOMIC_RELEASE);
    __atomic_store_n(&p->on, msPerSecond != 0 ? FK_SLEEP_SHORTEN : 0u, __ATOMIC_RELEASE);
}

uint64_t SkippedMs()
{
    FkSleepState *p = Map();
    return p == nullptr ? 0 : __atomic_load_n(&p->totalMs, __ATOMIC_ACQUIRE);
}

std::vector<SkippedSleep> SkippedSleeps()
{
    std::vector<SkippedSleep> v;
    FkSleepState *p = Map();
    if (p == nullptr) {
        return v;
    }
    uint32_t n = __atomic_load_n(&p->count, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < n && i < FK_SLEEP_LOG; i++) {
        v.push_back({static_cast<pid_t>(p->log[i].pid), p->log[i].ms});
    }
    return v;
}

}  // namespace orvatest
