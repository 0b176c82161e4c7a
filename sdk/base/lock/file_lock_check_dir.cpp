#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "lock_internal.h"
#include "orva/errcheck.h"
#include "orva/ownfile.h"

namespace {

// The lock folder as last found complete. Creating, removing or replacing a
// lock file changes the folder's modification time, so while it stands the
// files need no look each call (every lock and look-up pays for them). Only a
// time at least a second old is trusted: a coarse file-system clock could give
// a change made just after the check the same time.
struct CheckedDir {
    bool fValid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtim = {0, 0};
} s_checked;

bool SameDir(const struct stat &st)
{
    return s_checked.fValid && st.st_dev == s_checked.dev && st.st_ino == s_checked.ino &&
           st.st_mtim.tv_sec == s_checked.mtim.tv_sec && st.st_mtim.tv_nsec == s_checked.mtim.tv_nsec;
}

void Remember()
{
    struct stat st;
    struct timespec now;
    s_checked.fValid = false;
    if (lstat(ORVA_LOCK_DIR, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return;
    }
    if (st.st_mtim.tv_sec + 1 < now.tv_sec) {
        s_checked = {true, st.st_dev, st.st_ino, st.st_mtim};
    }
}

}  // namespace

extern "C" int OLIBCFileLockCheckDir(void)
{
    struct stat st;
    if (lstat(ORVA_LOCK_DIR, &st) == 0 && S_ISDIR(st.st_mode) && SameDir(st)) {
        return 0;
    }
    s_checked.fValid = false;
    // Locks in a folder another user could change would guard nothing.
    const int fdDir = OLIBCFileOwnDirOpen(ORVA_LOCK_DIR, 0755, 0);
    if (fdDir < 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK_DIR);
        return -1;
    }
    close(fdDir);
    for (const OLIBLOCKENTRY *pEntry = g_rgLockTable; pEntry->uBit != 0; pEntry++) {
        if (lstat(pEntry->szPath, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1) {
            continue;
        }
        const int fd = OLIBCFileOwnOpen(pEntry->szPath, O_WRONLY | O_CREAT | O_NONBLOCK, 0644);
        if (fd < 0) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        close(fd);
    }
    Remember();
    return 0;
}
