#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "lib_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"

int UPDTIPrepareDatabaseDir(const char *szVolume, char *szDir, size_t cbDir)
{
    char szName[16];
    snprintf(szName, sizeof(szName), "@%s", "database");
    const int cb = snprintf(szDir, cbDir, "%s/%s", szVolume, szName);
    if (cb < 0 || static_cast<size_t>(cb) >= cbDir) {
        ORVA_LOG("[%X] Failed to prepare dir = %s", 0x0D00u, szVolume);
        return -1;
    }
    // A link at the name goes; a folder someone else may change is taken
    // over with what it holds (other services' data lies there too).
    const int fd = ORVAFSWorkDirOpen(szDir, 1024, 100, 0755, 0);
    if (fd < 0) {
        ORVA_LOG("[%X] Failed to prepare dir = %s", OLIBCErrGet(), szDir);
        return -1;
    }
    // Through the folder itself, whatever the umask or an earlier build left.
    if (fchown(fd, 1024, 100) != 0 || fchmod(fd, 0755) != 0) {
        const int err = errno;
        close(fd);
        ORVA_LOG("Failed to chown to admin : %s , errno=%s", szDir, strerror(err));
        return -1;
    }
    close(fd);
    return 0;
}
