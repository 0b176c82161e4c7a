#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "crontab_internal.h"
#include "orva/errcheck.h"
#include "orva/ownfile.h"

// Every writer rewrites what it read, so another's change landing between
// its look-up and its rename would be undone: they take turns here. Opened
// never through a link and only as root's own file.
extern "C" int ORVACrontabLock(void)
{
    const int fd = OLIBCFileOwnOpen(ORVA_CRONTAB_LOCK, O_RDONLY | O_CREAT, 0600);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    // Waiting in flock keeps the writers in turn however many come at once;
    // each holds it for one rewrite only.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            ORVA_ERR_SET(ORVA_ERR_LOCK);
            return -1;
        }
    }
    return fd;
}
