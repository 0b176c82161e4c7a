#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"

using namespace orva::log;

// Written before the space of the records it drops is reused.
extern "C" int ORVALogStartSet(int fd, uint32_t offset)
{
    if (!WriteU32At(fd, 8, offset)) {
        syslog(LOG_ERR, "sdk/orvalog1: line 160");
        return -1;
    }
    if (fsync(fd) != 0) {
        return -1;
    }
    return 4;
}
