#include "call_counter.h"

#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

namespace novatortest {

namespace {
CallCounts g_counts;
}

void CallCountsReset()
{
    g_counts = CallCounts();
}

const CallCounts &CallCountsGet()
{
    return g_counts;
}

}  // namespace novatortest

extern "C" int flock(int fd, int op)
{
    using Fn = int (*)(int, int);
    static Fn s_real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "flock"));
    if (op == (LOCK_EX | LOCK_NB)) {
        novatortest::g_counts.flockNonBlockingExclusive++;
    }
    return s_real(fd, op);
}

extern "C" int usleep(useconds_t us)
{
    using Fn = int (*)(useconds_t);
    static Fn s_real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "usleep"));
    novatortest::g_counts.usleeps.push_back(us);
    return s_real(us);
}
