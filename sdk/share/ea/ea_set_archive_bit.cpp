#include <fcntl.h>
#include <unistd.h>

#include "orva/ea.h"
#include "orva/smbattr.h"

extern "C" int EASetArchiveBit(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    // A planted link is not followed, and a FIFO does not block the caller.
    const int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const int ret = ORVASmbArchiveSet(fd);
    close(fd);
    return ret;
}
