/*
 * Sorts a failed request by errno: ENODEV means no array at the node, anything else is logged as a
 * kernel error.
 */
#include <errno.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

int ORVARaidIIoctlFail(const char *szSrc, int line)
{
    if (errno == ENODEV) {
        ORVA_ERR_SET(ORVA_ERR_RAID_NO_ARRAY);
        return -1;
    }
    syslog(LOG_DEBUG, "%s:%d Failed to ioctl for raid status, errno=%m", szSrc, line);
    int err = errno;
    ORVA_ERR_SET(ORVA_ERR_RAID_KERNEL);
    errno = err;
    return -1;
}
