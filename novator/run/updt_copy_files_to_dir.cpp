#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "run_internal.h"

namespace {

// What "cp" exits with when it cannot copy a file: callers take the
// status as the result of the copy.
constexpr int kCopyFailed = 1;

// The upgrade folder may be a user's: a name there may be a FIFO (an open
// would wait for a writer for ever) or a link to anything root may read.
// Only a regular file, opened without following a link and without
// waiting, is copied, by root itself.
bool CopyInto(const char *szFile, const char *szDir)
{
    const char *pSlash = strrchr(szFile, '/');
    char szDst[PATH_MAX];
    const int cch = snprintf(szDst, sizeof(szDst), "%s/%s", szDir, pSlash != nullptr ? pSlash + 1 : szFile);
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szDst)) {
        return false;
    }
    const int fd = open(szFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const bool fOk = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && UPDTIStageCopy(fd, st, szDst);
    if (fd >= 0) {
        close(fd);
    }
    return fOk;
}

}  // namespace

extern "C" int UPDTCopyFilesToDir(int nFiles, const char (*rgszFiles)[64], const char *szDir)
{
    if (rgszFiles == nullptr || szDir == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    for (int i = 0; i < nFiles; ++i) {
        if (!CopyInto(rgszFiles[i], szDir)) {
            ORVA_LOG("fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d", rgszFiles[i], szDir,
                     kCopyFailed);
            return kCopyFailed;
        }
    }
    // The folder itself must be root's and on disk too.
    return UPDTISettleStaged(szDir, true) ? 0 : -1;
}
