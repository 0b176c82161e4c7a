/*
 * Takes the layer lock, shared or exclusive, with flock on a fixed file, trying for a limited
 * time. The open stream holds the lock and goes to the caller, who gives it back through
 * ORVAVirtualSpaceLayerUnlock; on failure the caller's pointer is not written.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "vspace_internal.h"

namespace {

// With a 50 ms pause after each failed try, the wait is about 10 seconds.
constexpr int kAttempts = 201;

}  // namespace

extern "C" int ORVAVirtualSpaceLayerLock(int mode, FILE **ppfpLock)
{
    if ((mode != VSPACE_LAYER_LOCK_SHARED && mode != VSPACE_LAYER_LOCK_EXCLUSIVE) || ppfpLock == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A fixed "/tmp" name: made 0644 whatever the umask, never through a
    // link, only root's own, and never emptied (another process may hold it).
    int fd = OLIBCFileOwnOpen(ORVA_VSPACE_LAYER_LOCK_FILE, O_WRONLY | O_CREAT, 0644);
    FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (fp == nullptr) {
        // Kept because close may change errno, which the log line prints.
        int err = errno;
        if (fd >= 0) {
            close(fd);
        }
        errno = err;
        ORVA_LOG("failed to fopen %s, errno=%m", ORVA_VSPACE_LAYER_LOCK_FILE);
        return -1;
    }
    const int op = (mode == VSPACE_LAYER_LOCK_SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int i = 0; i < kAttempts; i++) {
        if (flock(fileno(fp), op) == 0) {
            *ppfpLock = fp;
            return 0;
        }
        ORVA_LOG("failed to lock %s, errno=%m", ORVA_VSPACE_LAYER_LOCK_FILE);
        struct timespec ts = {0, 50 * 1000 * 1000};
        // nanosleep writes the time left back into ts, so an interrupted pause goes on for the
        // rest only.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    fclose(fp);
    return -1;
}
