#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_internal.h"
#include "orva/errcheck.h"

namespace {
constexpr size_t kcbBuf = 65536;
}

extern "C" int OLIBCFileRewriteBegin(OLIBFILEREWRITE *pRw, const char *szFile, FILE *fpIn)
{
    if (pRw == nullptr || szFile == nullptr) {
        if (fpIn != nullptr) {
            fclose(fpIn);
        }
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    memset(pRw, 0, sizeof(*pRw));
    pRw->fdLock = -1;
    pRw->fpIn = fpIn;
    pRw->szFile = szFile;

    struct stat st;
    if ((fpIn != nullptr ? fstat(fileno(fpIn), &st) : stat(szFile, &st)) != 0) {
        if (fpIn != nullptr || errno != ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_STAT);
            OLIBCFileRewriteAbort(pRw);
            return -1;
        }
        pRw->fNew = 1;
        pRw->uid = geteuid();
        pRw->gid = getegid();
        pRw->mode = 0644;
    } else if (S_ISDIR(st.st_mode)) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    } else {
        pRw->uid = st.st_uid;
        pRw->gid = st.st_gid;
        pRw->mode = st.st_mode & 07777;
    }

    // Beside the target, so that the rename stays within one file system.
    int cbName = snprintf(pRw->szTmp, sizeof(pRw->szTmp), "%s%sXXXXXX", szFile, orva::file::kszRewriteInfix);
    int fd = cbName > 0 && static_cast<size_t>(cbName) < sizeof(pRw->szTmp) ? mkostemp(pRw->szTmp, O_CLOEXEC) : -1;
    if (fd < 0) {
        pRw->szTmp[0] = '\0';
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    // A descriptor of its own holds the lock past the close of the stream
    // (a prepared rewrite waits for its commit without one).
    pRw->fdLock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (pRw->fdLock < 0 || flock(pRw->fdLock, LOCK_EX) != 0) {
        close(fd);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    // One buffer large enough for most settings files: the new content
    // usually reaches the file in a single write.
    pRw->pBuf = static_cast<char *>(malloc(kcbBuf));
    pRw->fpOut = pRw->pBuf != nullptr ? fdopen(fd, "w") : nullptr;
    if (pRw->fpOut != nullptr) {
        setvbuf(pRw->fpOut, pRw->pBuf, _IOFBF, kcbBuf);
    }
    if (pRw->fpOut == nullptr) {
        close(fd);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        OLIBCFileRewriteAbort(pRw);
        return -1;
    }
    return 0;
}
