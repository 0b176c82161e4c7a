#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "proc_internal.h"

int OLIBCProcIOpenOutput(const char *szPath)
{
    int fd = open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // The mode must not depend on the caller's umask.
        if (fchmod(fd, 0644) != 0) {
            close(fd);
            unlink(szPath);
            return -1;
        }
        return fd;
    }
    if (errno != EEXIST) {
        return -1;
    }
    return open(szPath, O_WRONLY | O_TRUNC | O_CLOEXEC);
}
