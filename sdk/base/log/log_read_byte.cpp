/*
 * Makes a single read at the current position; a short count, as at the file's end, is failure.
 */
#include <unistd.h>

#include "orva/log.h"

extern "C" int ORVALogReadByte(int fd, void *pBuf, int cb)
{
    if (pBuf == nullptr || cb < 0) {
        return -1;
    }
    ssize_t n = read(fd, pBuf, static_cast<size_t>(cb));
    return n == cb ? cb : -1;
}
