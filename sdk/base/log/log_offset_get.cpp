/*
 * Reports the descriptor's current position without moving it, or -1 if it cannot seek.
 */
#include <unistd.h>

#include "orva/log.h"

extern "C" int64_t ORVALogOffsetGet(int fd)
{
    return static_cast<int64_t>(lseek(fd, 0, SEEK_CUR));
}
