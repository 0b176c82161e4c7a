#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "index_internal.h"
#include "orva/errcheck.h"

namespace {

// Links are never followed and nothing blocks the open: the folder is
// writable by everybody, and the queue is appended to by root.
constexpr int kOpenFlags = O_RDWR | O_APPEND | O_SYNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// The lock is tried every 50 ms for 5 s, as the named locks are: any account
// may open the queue and hold a lock on it for as long as it likes.
constexpr int kLockAttempts = 101;

int LockFd(int fd, int op)
{
    int ret;
    while ((ret = flock(fd, op)) != 0 && errno == EINTR) {
    }
    return ret;
}

// 0 with the lock held, or -1 with errno.
int LockWithin(int fd)
{
    for (int i = 1;; i++) {
        if (LockFd(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        if (errno != EWOULDBLOCK || i == kLockAttempts) {
            return -1;
        }
        struct timespec ts = {0, 50 * 1000 * 1000};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
}

// The line at the end of the file under the held lock; a short write is cut
// back to the old size, so that the next line does not glue onto it.
int WriteLine(int fd, const char *szLine, size_t cbLine)
{
    struct stat st;
    const bool fSize = fstat(fd, &st) == 0;
    ssize_t n;
    while ((n = write(fd, szLine, cbLine)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(cbLine)) {
        return 0;
    }
    const int err = n < 0 ? errno : ENOSPC;
    ORVA_LOG("Failed to write data. (%s)", strerror(err));
    if (n > 0 && fSize && ftruncate(fd, st.st_size) != 0) {
        ORVA_LOG("Failed to write data. (%s)", strerror(errno));
    }
    ORVA_ERR_SET(err == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
    return -1;
}

}  // namespace

int FIndexQueueAppend(const char *szQueue, const char *szLine, size_t cbLine, int fFullIndex)
{
    char szTmp[FINDEX_QUEUE_PATH_SIZE + 4];
    if (fFullIndex && snprintf(szTmp, sizeof(szTmp), "%s.tmp", szQueue) >= static_cast<int>(sizeof(szTmp))) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    for (int attempt = 0; attempt < FINDEX_ATTEMPTS; attempt++) {
        // A whole re-index pending in the daemon's copy or in the queue makes
        // another one redundant.
        if (fFullIndex && (FIndexQueueHasFullIndex(szTmp) || FIndexQueueHasFullIndex(szQueue))) {
            return 0;
        }
        int fd = open(szQueue, kOpenFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = open(szQueue, kOpenFlags | O_CREAT | O_EXCL | O_TRUNC, 0644);
            if (fd < 0) {
                // Its folder may not be made yet, or another process made the
                // file first: both are worth another try.
                ORVA_LOG("Failed to open %s (%s).", szQueue, strerror(errno));
                sleep(1);
                continue;
            }
            // 0644 whatever the umask: the daemon reads it.
            fchmod(fd, 0644);
        } else if (fd < 0 && errno == EACCES) {
            sleep(1);
            continue;
        } else if (fd < 0) {
            ORVA_LOG("Failed to open %s (%s).", szQueue, strerror(errno));
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        // A FIFO (or anything else but a file) put there would take the line,
        // or hold the writer once its buffer is full; a file of more names
        // may be another's file linked there, root's lines going into it.
        struct stat st;
        const int err = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : st.st_nlink != 1 ? EMLINK : 0;
        if (err != 0) {
            ORVA_LOG("Failed to open %s (%s).", szQueue, strerror(err));
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            close(fd);
            return -1;
        }
        if (LockWithin(fd) != 0) {
            ORVA_LOG("Failed to lock file. (%s)", strerror(errno));
            ORVA_ERR_SET(ORVA_ERR_LOCK);
            close(fd);
            return -1;
        }
        int ret = WriteLine(fd, szLine, cbLine);
        if (LockFd(fd, LOCK_UN) != 0) {
            ORVA_LOG("Failed to unlock file. (%s)", strerror(errno));
        }
        close(fd);
        return ret;
    }
    ORVA_ERR_SET(ORVA_ERR_OPEN);
    return -1;
}
