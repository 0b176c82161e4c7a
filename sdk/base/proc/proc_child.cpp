// Child set-up and waiting shared by the functions that start programs.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "proc_internal.h"

int OLIBCProcIChildWaitBegin(struct sigaction *psaOld)
{
    if (sigaction(SIGCHLD, nullptr, psaOld) != 0) {
        return -1;
    }
    struct sigaction sa = *psaOld;
    sa.sa_flags &= ~SA_NOCLDWAIT;
    if ((sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_IGN) {
        sa.sa_handler = SIG_DFL;
    }
    return sigaction(SIGCHLD, &sa, nullptr);
}

void OLIBCProcIChildWaitEnd(const struct sigaction *psaOld)
{
    sigaction(SIGCHLD, psaOld, nullptr);
}

void OLIBCProcIStdioToNull(void)
{
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0) {
        return;
    }
    for (int i = 0; i <= 2; i++) {
        if (fd != i) {
            dup2(fd, i);
        }
    }
    // When it opened as 0, 1 or 2 it is one of them now.
    if (fd > 2) {
        close(fd);
    }
}

int OLIBCProcISpawn(pid_t *ppid, const char *szfProg, char *const rgszArgv[], char *const rgszEnv[], int fdIn,
                    int fdOut, int fdErr, bool fSession)
{
    // Given descriptors move above 2 first, so that putting one in place
    // cannot overwrite another; the copies are this call's.
    int rgfdGiven[3] = {fdIn, fdOut, fdErr};
    int rgfdCopy[3] = {-1, -1, -1};
    int err = 0;
    for (int i = 0; i < 3 && err == 0; i++) {
        if (rgfdGiven[i] >= 0 && rgfdGiven[i] <= 2) {
            rgfdCopy[i] = fcntl(rgfdGiven[i], F_DUPFD_CLOEXEC, 3);
            if (rgfdCopy[i] < 0) {
                err = errno == EMFILE ? EAGAIN : errno;
            }
            rgfdGiven[i] = rgfdCopy[i];
        }
    }
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    bool fFa = false, fAttr = false;
    if (err == 0) {
        err = posix_spawn_file_actions_init(&fa);
        fFa = err == 0;
    }
    if (err == 0) {
        err = posix_spawnattr_init(&attr);
        fAttr = err == 0;
    }
    for (int i = 0; i < 3 && err == 0; i++) {
        if (i == 2 && fdErr == OLIB_PROC_I_ERR_JOIN) {
            err = posix_spawn_file_actions_adddup2(&fa, 1, 2);
        } else if (rgfdGiven[i] >= 0) {
            err = posix_spawn_file_actions_adddup2(&fa, rgfdGiven[i], i);
        } else {
            err = posix_spawn_file_actions_addopen(&fa, i, "/dev/null", O_RDWR, 0);
        }
    }
    if (err == 0 && fSession) {
        err = posix_spawn_file_actions_addchdir_np(&fa, "/");
        if (err == 0) {
            err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        }
    }
    if (err == 0) {
        // The child shares this process's memory until it executes; the
        // C library sets it up with plain system calls only.
        err = posix_spawn(ppid, szfProg, &fa, &attr, rgszArgv, rgszEnv != nullptr ? rgszEnv : environ);
    }
    if (fAttr) {
        posix_spawnattr_destroy(&attr);
    }
    if (fFa) {
        posix_spawn_file_actions_destroy(&fa);
    }
    for (int fd : rgfdCopy) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return err;
}

bool OLIBCProcISpawnUnrun(int err)
{
    return err != 0 && err != EAGAIN && err != ENOMEM;
}

int OLIBCProcIWait(pid_t pid)
{
    int status = 0;
    pid_t ret;
    while ((ret = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ret != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
