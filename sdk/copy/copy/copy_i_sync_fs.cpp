#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "orva/copy.h"

extern "C" int ORVACopyISyncFs(const char *szPath)
{
    // A folder only: a FIFO planted at the name would hold the open.
    const int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return -1;
    }
    const int rc = syncfs(fd);
    const int err = errno;
    if (close(fd) != 0 && rc == 0) {
        return -1;
    }
    errno = err;
    return rc;
}
