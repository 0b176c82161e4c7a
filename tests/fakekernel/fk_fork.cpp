// fork can be made to fail (fault op FK_OP_FORK, no path): the nth fork or
// spawn of the root's processes after arming answers the chosen errno
// (EAGAIN, as a process table that is full).
#include <dlfcn.h>
#include <errno.h>
#include <spawn.h>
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

extern "C" int posix_spawn(pid_t *ppid, const char *szPath, const posix_spawn_file_actions_t *pfa,
                           const posix_spawnattr_t *pattr, char *const rgszArgv[], char *const rgszEnv[])
{
    static int (*s_real_posix_spawn)(pid_t *, const char *, const posix_spawn_file_actions_t *,
                                     const posix_spawnattr_t *, char *const[], char *const[]);
    if (int err = FkCheckPath(FK_OP_FORK, nullptr)) {
        return err;
    }
    return REAL(posix_spawn)(ppid, szPath, pfa, pattr, rgszArgv, rgszEnv);
}
