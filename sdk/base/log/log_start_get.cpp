/*
 * Reads the big-endian start offset at byte 8; the wider result leaves room for -1.
 */
#include <endian.h>

#include "log_internal.h"

using namespace orva::log;

extern "C" int64_t ORVALogStartGet(int fd)
{
    uint32_t be;
    if (!ReadAt(fd, 8, &be, sizeof(be))) {
        return -1;
    }
    return static_cast<int64_t>(be32toh(be));
}
