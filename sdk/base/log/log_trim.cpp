#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "log_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::log;

namespace {

struct Kept {
    uint32_t off;
    uint16_t cb;
    bool fWrapped;  // met in the older run of a wrapped ring
};

}  // namespace

namespace orva::log {

int TrimLocked(int fd, const char *szPath, int64_t cbExcess)
{
    uint32_t start, end;
    if (!RangeGet(fd, &start, &end)) {
        start = end = ORVA_LOG_HEADER_SIZE;
    }

    // Drop the oldest records, at least cbExcess bytes of them.
    bool fWrapped = start > end;
    int64_t cbDropped = 0;
    while (cbDropped < cbExcess) {
        uint16_t cb;
        if (!ReadU16At(fd, start, &cb) || cb == 0) {
            if (!fWrapped) {
                break;
            }
            fWrapped = false;
            if (!ReadU16At(fd, ORVA_LOG_HEADER_SIZE, &cb) || cb == 0) {
                break;
            }
            start = ORVA_LOG_HEADER_SIZE + cb;
        } else {
            start += cb;
        }
        cbDropped += cb;
        if (!fWrapped && start >= end) {
            break;
        }
    }

    // The records kept, oldest first.
    std::vector<Kept> kept;
    uint64_t cbKept = 0;
    uint32_t pos = start;
    while (fWrapped || pos < end) {
        uint16_t cb;
        if (!ReadU16At(fd, pos, &cb) || cb == 0) {
            if (!fWrapped) {
                break;
            }
            fWrapped = false;
            pos = ORVA_LOG_HEADER_SIZE;
            continue;
        }
        kept.push_back({pos, cb, fWrapped});
        cbKept += cb;
        pos += cb;
    }
    if (cbKept > UINT32_MAX - ORVA_LOG_HEADER_SIZE) {
        return -1;
    }

    // Through the one safe rewrite: a reader or a crash sees the old log or
    // the trimmed one.
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szPath, nullptr) != 0) {
        return -1;
    }
    int fdNew = fileno(rw.fpOut);
    unsigned char *pBuf = static_cast<unsigned char *>(malloc(ORVA_LOG_RECORD_MAX));
    orva::ScopeExit freeBuf([&] { free(pBuf); });
    bool fOk = pBuf != nullptr && ORVALogHeaderCheck(fdNew) >= 0 && lseek(fdNew, ORVA_LOG_HEADER_SIZE, SEEK_SET) >= 0;
    for (size_t i = 0; fOk && i < kept.size(); i++) {
        const Kept &k = kept[i];
        if (!ReadAt(fd, k.off, pBuf, k.cb)) {
            fOk = false;
        } else if (ORVALogWriteByte(fdNew, pBuf, k.cb) != k.cb) {
            if (k.fWrapped) {
                syslog(LOG_ERR, "sdk/orvalog1 : line 533");
            } else {
                syslog(LOG_ERR, "sdk/orvalog1 : line %d", 171);
            }
            fOk = false;
        }
    }
    fOk = fOk && ORVALogEndSet(fdNew, static_cast<uint32_t>(ORVA_LOG_HEADER_SIZE + cbKept)) >= 0;
    if (!fOk) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    chmod(szPath, 0600);
    return 0;
}

}  // namespace orva::log

extern "C" int ORVALogTrim(int64_t cbExcess, const char *szPath)
{
    struct stat st;
    if (szPath == nullptr || stat(szPath, &st) != 0) {
        return -1;
    }
    // Held until the new file is in place: a writer waiting for it then
    // finds the path names another file and opens that one.
    int fd = OpenLocked(szPath, O_RDONLY, false);
    if (fd < 0) {
        return -1;
    }
    orva::ScopeExit unlock([&] { UnlockClose(fd); });
    return TrimLocked(fd, szPath, cbExcess);
}
