// fork can be made to fail (fault op FK_OP_FORK, no path): the nth fork of
// the root's processes after arming answers the chosen errno (EAGAIN, as a
// process table that is full).
#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include "fakekernel_internal.h"

extern "C" pid_t fork(void)
{
    static pid_t (*s_real_fork)(void);
    if (int err = FkCheckPath(FK_OP_FORK, nullptr)) {
        errno = err;
        return -1;
    }
    return REAL(fork)();
}
