#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using orva::file::WriteError;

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
    if (pRw == nullptr || pRw->fpOut == nullptr || pRw->szTmp[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    int fd = fileno(pRw->fpOut);
    // Owner before mode (a change of owner clears the set-id bits), both
    // before the sync so that it covers them too.
    if ((pRw->fNew == 0 && fchown(fd, pRw->uid, pRw->gid) != 0) || fchmod(fd, pRw->mode) != 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    if (fflush(pRw->fpOut) != 0 || ferror(pRw->fpOut) || fsync(fd) != 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    FILE *fpOut = pRw->fpOut;
    pRw->fpOut = nullptr;
    if (fclose(fpOut) != 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    if (rename(pRw->szTmp, pRw->szFile) != 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    pRw->szTmp[0] = '\0';
    OLIBCFileRewriteAbort(pRw);  // closes the old file
    if (!SyncFolder(pRw->szFile)) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 0;
}
