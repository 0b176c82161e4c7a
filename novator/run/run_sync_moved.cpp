// The moves onto the volume are made durable before the run goes on: "mv"
// renames (or, across file systems, copies) without syncing, so a power cut
// after the flash was rewritten could lose the archive the new system needs.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "run_internal.h"

namespace {

// EINVAL: the file system cannot sync this kind of file; nothing more to have.
bool SyncOne(const char *szPath, int flags)
{
    int fd = open(szPath, O_RDONLY | O_CLOEXEC | flags);
    bool fOk = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
    if (!fOk) {
        ORVA_LOG("fail to sync [%s] (errno = %d)", szPath, errno);
    }
    if (fd >= 0) {
        close(fd);
    }
    return fOk;
}

}  // namespace

bool UPDTISyncMoved(const char *szPath)
{
    char szDir[4096];
    const char *pSlash = strrchr(szPath, '/');
    if (pSlash == nullptr) {
        snprintf(szDir, sizeof(szDir), ".");
    } else {
        snprintf(szDir, sizeof(szDir), "%.*s", pSlash == szPath ? 1 : static_cast<int>(pSlash - szPath), szPath);
    }
    return SyncOne(szPath, 0) && SyncOne(szDir, O_DIRECTORY);
}
