#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ownfile.h"
#include "ha_internal.h"

extern "C" int ORVAHAIsRunning(void)
{
    // Only root's own markers count: anyone may put a name in "/tmp".
    if (OLIBCFileOwnExists(ORVA_HA_RUNNING_MARKER) == 1) {
        return 1;
    }
    if (OLIBCFileOwnExists(ORVA_HA_NOT_RUNNING_MARKER) == 1) {
        return 0;
    }
    if (OLIBCFileCheckKeyValue("/etc.defaults/orvainfo.conf", "support_ha", "yes", 0) == 1 &&
        OLIBCFileCheckKeyValue("/etc/orvainfo.conf", "runha", "yes", 0) == 1) {
        return 1;
    }
    // Never through a planted link; another process may have made it meanwhile.
    int fd = open(ORVA_HA_NOT_RUNNING_MARKER, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        close(fd);
    } else if (errno != EEXIST) {
        ORVA_LOG("Failed to create %s, errno=%m", ORVA_HA_NOT_RUNNING_MARKER);
    }
    return 0;
}
