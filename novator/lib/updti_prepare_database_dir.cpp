#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "lib_internal.h"
#include "orva/errcheck.h"
#include "orva/share.h"

int UPDTIPrepareDatabaseDir(const char *szVolume, char *szDir, size_t cbDir)
{
    char szName[16];
    snprintf(szName, sizeof(szName), "@%s", "database");
    const int cb = snprintf(szDir, cbDir, "%s/%s", szVolume, szName);
    if (cb < 0 || static_cast<size_t>(cb) >= cbDir) {
        ORVA_LOG("[%X] Failed to prepare dir = %s", 0x0D00u, szVolume);
        return -1;
    }
    if (ORVAShareSetDestFolder(szDir, 1, 0755) < 0) {
        ORVA_LOG("[%X] Failed to prepare dir = %s", OLIBCErrGet(), szDir);
        return -1;
    }
    // Through the folder itself: a link standing at the name is refused,
    // and the mode is set whatever the umask or an earlier build left, so
    // that no other account can replace the database folder.
    const int fd = open(szDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fchown(fd, 1024, 100) != 0 || fchmod(fd, 0755) != 0) {
        const int err = errno;
        if (fd >= 0) {
            close(fd);
        }
        ORVA_LOG("Failed to chown to admin : %s , errno=%s", szDir, strerror(err));
        return -1;
    }
    close(fd);
    return 0;
}
