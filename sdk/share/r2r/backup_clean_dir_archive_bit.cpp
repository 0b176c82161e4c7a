/*
 * Clears the archive bit of a directory through the descriptor of its opened stream. The outcome
 * of the clearing is not reported: 0 means only that the directory was opened and gave a
 * descriptor.
 */
#include <dirent.h>
#include <errno.h>
#include <stddef.h>

#include "orva/backup_r2r.h"
#include "orva/errcheck.h"
#include "orva/smbattr.h"

extern "C" int ORVABackupCleanDirArchiveBit(const char *szDir)
{
    ORVA_CHECK_ARG(szDir != NULL, -1);
    DIR *pDir = opendir(szDir);
    if (pDir == nullptr) {
        ORVA_LOG("opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    int ret = 0;
    const int fd = dirfd(pDir);
    if (fd < 0) {
        ORVA_LOG("Fail to get the file descriptor associated with the directory stream (%s), errno=[%d/%m]", szDir,
                 errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        ret = -1;
    } else {
        // A file system without the attribute refuses; the bit is then not set.
        (void)ORVASmbArchiveClear(fd);
    }
    // This closes fd as well, which belongs to the stream, so it must follow the clearing and fd
    // needs no close of its own.
    closedir(pDir);
    return ret;
}
