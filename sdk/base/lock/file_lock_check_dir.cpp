#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lock_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCFileLockCheckDir(void)
{
    struct stat st;
    if (stat(ORVA_LOCK_DIR, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Made private first and opened up once it is complete.
        if (mkdir(ORVA_LOCK_DIR, 0700) != 0 || chmod(ORVA_LOCK_DIR, 0755) != 0) {
            ORVA_ERR_SET(ORVA_ERR_LOCK_DIR);
            return -1;
        }
    }
    for (const OLIBLOCKENTRY *pEntry = g_rgLockTable; pEntry->uBit != 0; pEntry++) {
        if (stat(pEntry->szPath, &st) == 0 && S_ISREG(st.st_mode)) {
            continue;
        }
        int fd = open(pEntry->szPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // The mode must not depend on the caller's umask.
            if (fchmod(fd, 0644) != 0) {
                close(fd);
                ORVA_ERR_SET(ORVA_ERR_OPEN);
                return -1;
            }
        } else if (errno == EEXIST) {
            // Made by another process meanwhile, or not a regular file.
            fd = open(pEntry->szPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        close(fd);
    }
    return 0;
}
