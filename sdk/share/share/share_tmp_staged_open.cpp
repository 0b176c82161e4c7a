/*
 * Opens a staged folder and accepts it only on the device of pstTmp and, when pstStaged is given,
 * as that very inode. The checks use the open descriptor, so a later rename can't change what was
 * checked.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/share.h"

extern "C" int ShareTmpStagedOpen(int fdAt, const char *szPath, const struct stat *pstTmp,
                                  const struct stat *pstStaged, struct stat *pSt)
{
    const int fd = openat(fdAt, szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, pSt) != 0 || !S_ISDIR(pSt->st_mode) || pSt->st_dev != pstTmp->st_dev ||
        (pstStaged != nullptr && (pSt->st_dev != pstStaged->st_dev || pSt->st_ino != pstStaged->st_ino))) {
        close(fd);
        // Set after close, which could overwrite it.
        errno = ENOTDIR;
        return -1;
    }
    return fd;
}
