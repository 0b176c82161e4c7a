/*
 * Opens the path first and examines the descriptor afterwards, so the file whose type was checked
 * is the very one returned, even if the name is replaced meanwhile.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/copy.h"
#include "orva/errcheck.h"

extern "C" int ORVACopyOpenAndCheckIsRegular(const char *szPath, int flags, int mode, struct stat *pSt)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && pSt != nullptr, -1);
    int fd = open(szPath, flags | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        errno = err;  // the caller maps the open's cause
        return -1;
    }
    if (fstat(fd, pSt) != 0) {
        const int err = errno;
        ORVA_LOG("stat src: [%s] [(%d)%m]", szPath, err);
        close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(pSt->st_mode)) {
        close(fd);
        // Set after the close, which could overwrite errno.
        errno = S_ISDIR(pSt->st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}
