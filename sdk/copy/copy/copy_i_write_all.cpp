#include <errno.h>
#include <stdint.h>
#include <unistd.h>

#include "orva/copy.h"

extern "C" int64_t ORVACopyIWriteAll(int fd, const void *pBuf, uint64_t cb)
{
    const char *p = static_cast<const char *>(pBuf);
    uint64_t cbDone = 0;
    while (cbDone < cb) {
        ssize_t n = write(fd, p + cbDone, cb - cbDone);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Nothing written without an error would loop for ever: it is
            // a short write (errno 0).
            if (n == 0) {
                errno = 0;
            }
            return -1;
        }
        cbDone += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(cbDone);
}
