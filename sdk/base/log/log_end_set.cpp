#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"

using namespace orva::log;

// The records it covers reach the disk first.
extern "C" int ORVALogEndSet(int fd, uint32_t offset)
{
    if (fsync(fd) != 0) {
        return -1;
    }
    if (!WriteU32At(fd, 12, offset)) {
        syslog(LOG_ERR, "sdk/orvalog1: line 138");
        return -1;
    }
    return 4;
}
