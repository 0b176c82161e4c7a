/*
 * Unlocks and closes a descriptor from ORVAAutoBlockFileOpen; the explicit unlock frees the lock
 * even while a duplicate descriptor stays open.
 */
#include <errno.h>
#include <sys/file.h>
#include <unistd.h>

#include "orva/autoblock.h"
#include "orva/errcheck.h"

extern "C" void ORVAAutoBlockFileClose(int fd)
{
    if (fd < 0) {
        return;
    }
    if (flock(fd, LOCK_UN) != 0) {
        ORVA_LOG("Fail to unlock autoblock file, errno=[%d/%m]", errno);
    }
    close(fd);
}
