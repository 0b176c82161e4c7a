/*
 * Tells whether an md array answers at a path: 1 when the information request succeeds, 0 when the
 * kernel reports no array there, -1 for other failures, among them a node that cannot be opened.
 */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidIsDetected(const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr, -1);
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        RAID_DLOG("Failed to open %s, errno=%m", szPath);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    mdu_array_info_t array;
    memset(&array, 0, sizeof(array));
    int ret = ORVARaidIIoctlInfo(fd, &array);
    close(fd);
    if (ret == 0) {
        return 1;
    }
    if (OLIBCErrGet() == ORVA_ERR_RAID_NO_ARRAY) {
        return 0;
    }
    RAID_DLOG("Failed to ioctl %s, errno=0X%X", szPath, OLIBCErrGet());
    return -1;
}
