/*
 * Takes, changes or drops an fcntl lock on the whole file and notes the new state in the stream.
 */
#include <fcntl.h>
#include <unistd.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAEASLockSet(ORVAEASTREAM *pStream, int lock)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr && pStream->fd >= 0, -1);
    static const short rgType[] = {F_RDLCK, F_WRLCK, F_UNLCK};
    ORVA_CHECK_ARG_QUIET(lock >= 0 && lock <= 2, -1);
    struct flock64 fl = {};
    fl.l_type = rgType[lock];
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = getpid();
    // This does not wait: a conflicting lock fails at once and pStream->lock keeps its old value.
    if (fcntl(pStream->fd, F_SETLK64, &fl) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    pStream->lock = lock;
    return 0;
}
