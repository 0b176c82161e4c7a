#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <unistd.h>

#include "orva/backup_r2r.h"
#include "orva/errcheck.h"
#include "orva/smbattr.h"

extern "C" int ORVABackupCleanFileArchiveBit(const char *szFile)
{
    ORVA_CHECK_ARG(szFile != NULL, -1);
    // Without O_NONBLOCK a FIFO at the path would wait for a writer for ever.
    const int fd = open(szFile, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("open() failed!! szFile=[%s], errno=[%d/%m]", szFile, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // A file system without the attribute refuses; the bit is then not set.
    (void)ORVASmbArchiveClear(fd);
    close(fd);
    return 0;
}
