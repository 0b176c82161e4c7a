/*
 * Recognises a log by its first four bytes, or else stamps them and writes start and end both as
 * 16, an empty log. The result is 4 for a log found, 12 for a header written, -1 for a failed
 * write.
 */
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"

using namespace orva::log;

extern "C" int ORVALogHeaderCheck(int fd)
{
    char magic[4];
    if (ReadAt(fd, 0, magic, sizeof(magic)) && memcmp(magic, "ORVA", 4) == 0) {
        return 4;
    }
    if (pwrite(fd, "ORVA", 4, 0) != 4) {
        syslog(LOG_ERR, "sdk/orvalog1: line 99");
        return -1;
    }
    if (!WriteU32At(fd, 8, ORVA_LOG_HEADER_SIZE)) {
        syslog(LOG_ERR, "sdk/orvalog1: line 104");
        return -1;
    }
    if (!WriteU32At(fd, 12, ORVA_LOG_HEADER_SIZE)) {
        syslog(LOG_ERR, "sdk/orvalog1: line 110");
        return -1;
    }
    return 12;
}
