#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "orva/copy.h"

extern "C" int ORVACopyISyncFs(const char *szPath)
{
    const int fd = open(szPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
