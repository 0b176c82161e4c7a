#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_internal.h"
#include "orva/errcheck.h"

namespace {

// Makes the rename itself durable: until the folder is synced a power cut
// may bring back the old name (or, on some file systems, neither). A folder
// whose file system cannot sync folders (EINVAL) has nothing more to give.
bool SyncFolder(const char *szFile)
{
    char szDir[sizeof(OLIBFILEREWRITE::szTmp)];
    const char *pSlash = strrchr(szFile, '/');
    if (pSlash == nullptr) {
        snprintf(szDir, sizeof(szDir), ".");
    } else {
        snprintf(szDir, sizeof(szDir), "%.*s", pSlash == szFile ? 1 : static_cast<int>(pSlash - szFile), szFile);
    }
    int fd = open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("cannot open the folder [%s] of [%s] to sync it (errno = %d)", szDir, szFile, errno);
        return false;
    }
    bool fOk = fsync(fd) == 0 || errno == EINVAL;
    if (!fOk) {
        ORVA_LOG("cannot sync the folder [%s] of [%s] (errno = %d)", szDir, szFile, errno);
    }
    close(fd);
    return fOk;
}

}  // namespace

extern "C" int OLIBCFileRewriteCommit(OLIBFILEREWRITE *pRw)
{
    if (pRw == nullptr || pRw->szTmp[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    // Still open: not prepared yet (a prepared rewrite has closed its file).
    if (pRw->fpOut != nullptr && OLIBCFileRewritePrepare(pRw) != 0) {
        return -1;
    }
    if (rename(pRw->szTmp, pRw->szFile) != 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    pRw->szTmp[0] = '\0';
    if (pRw->fdLock >= 0) {
        close(pRw->fdLock);
        pRw->fdLock = -1;
    }
    OLIBCFileRewriteAbort(pRw);  // closes the old file
    if (!SyncFolder(pRw->szFile)) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 0;
}
