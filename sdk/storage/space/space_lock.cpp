#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "space_internal.h"

namespace {

// Makes the lock folders and the lock file (0644) when missing; an existing
// lock file is used as it is when it is root's own. Files are made only
// inside folders that DirOpen accepted. 0, or -1 with errno.
int MakeLockFile(const char *szPath)
{
    if (orva::space::DirMake(ORVA_SPACE_TMP_DIR, 0755) != 0 || orva::space::DirMake(ORVA_SPACE_LOCK_DIR, 0755) != 0) {
        return -1;
    }
    const int fd = OLIBCFileOwnOpen(szPath, O_WRONLY | O_CREAT | O_NONBLOCK, 0644);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    return 0;
}

// The semaphore of the key, made free (1) when this call creates it. -1
// after logging; a creation failure other than "exists" is not logged.
int SemaphoreGet(key_t key, const char *szPath)
{
    // 0600: another account could otherwise hold the lock or add units.
    int semid = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (semid >= 0) {
        if (semctl(semid, 0, SETVAL, 1) != 0) {
            ORVA_LOG("semctl fail (%s) errno = %m", szPath);
            return -1;
        }
        return semid;
    }
    if (errno != EEXIST) {
        return -1;
    }
    semid = semget(key, 1, 0600);
    if (semid < 0) {
        ORVA_LOG("semget fail (%s) errno = %m", szPath);
    }
    return semid;
}

struct timespec Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

// The time from now until the deadline; zero once it has passed.
struct timespec Left(const struct timespec &deadline)
{
    struct timespec now = Now();
    struct timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
        left.tv_sec--;
        left.tv_nsec += 1000000000L;
    }
    if (left.tv_sec < 0) {
        left = {0, 0};
    }
    return left;
}

}  // namespace

extern "C" int ORVASpaceLock(uint32_t type, int secTimeout)
{
    const char *szPath = ORVASpaceLockPathGet(type);
    if (szPath == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A folder that cannot be made or trusted fails here too, and the key
    // cannot be had either (hence the second message).
    if (MakeLockFile(szPath) != 0) {
        int err = errno;
        ORVA_LOG("failed to fopen(%s), errno=%m", szPath);
        errno = err;
        ORVA_LOG("failed to ftok(%s), errno=%m", szPath);
        return -1;
    }
    key_t key = ftok(szPath, 0);
    if (key == -1) {
        ORVA_LOG("failed to ftok(%s), errno=%m", szPath);
        ORVA_LOG("failed to ftok(%s), errno=%m", szPath);
        return -1;
    }
    int semid = SemaphoreGet(key, szPath);
    if (semid < 0) {
        return -1;
    }
    // The undo flag gives the unit back when the holder exits.
    struct sembuf op = {0, -1, SEM_UNDO};
    if (secTimeout == -1) {
        int ret;
        while ((ret = semop(semid, &op, 1)) != 0 && errno == EINTR) {
        }
        if (ret != 0) {
            ORVA_LOG("semop fail semid %X errno = %m\n", semid);
            return -1;
        }
        return semid;
    }
    struct timespec deadline = Now();
    deadline.tv_sec += secTimeout;
    for (;;) {
        // A handled signal only interrupts: the wait goes on for the time left.
        struct timespec left = Left(deadline);
        if (semtimedop(semid, &op, 1, &left) == 0) {
            return semid;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            ORVA_ERR_SET(ORVA_ERR_SPACE_LOCK_TIMEOUT);
        } else {
            ORVA_LOG("semop fail semid %X errno = %m\n", semid);
        }
        return -1;
    }
}
