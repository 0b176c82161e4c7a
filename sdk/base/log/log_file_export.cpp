#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ownfile.h"

using namespace orva::log;

namespace {

struct Walk {
    int fd;
    FILE *fpOut;
    const char *szLang;
    const OLIBSZHASH *pshLevels;
    unsigned char *pBuf;
};

enum class RunEnd { kMarker, kLimit, kDamaged };

// Exports the records from *pPos on, each of them lying wholly below
// limit, until a failed read or the wrap marker, or until the length is
// read at limit or beyond. *pPos ends just past the last record read whole.
RunEnd RunRecords(Walk *pWalk, uint32_t *pPos, uint32_t limit)
{
    uint32_t pos = *pPos;
    uint16_t cb;
    if (!ReadU16At(pWalk->fd, pos, &cb) || cb == 0) {
        return RunEnd::kMarker;
    }
    while (pos < limit) {
        if (cb < 2) {
            syslog(LOG_ERR, "Log format error line%d", __LINE__);
            return RunEnd::kDamaged;
        }
        // A record running past the end of its run is as damaged as one too
        // short.
        if (static_cast<uint64_t>(pos) + cb > limit) {
            return RunEnd::kDamaged;
        }
        if (!ReadAt(pWalk->fd, pos + 2, pWalk->pBuf, cb - 2u)) {
            return RunEnd::kDamaged;
        }
        RecordToText(pWalk->fpOut, pWalk->pBuf, pWalk->szLang, cb, pWalk->pshLevels, true);
        pos += cb;
        *pPos = pos;
        if (!ReadU16At(pWalk->fd, pos, &cb) || cb == 0) {
            return RunEnd::kMarker;
        }
    }
    return RunEnd::kLimit;
}

// A walk that stopped early cuts the end back to it, so that writers go on
// from the last good record.
void CutEnd(const char *szLogFile, uint32_t pos, int64_t end)
{
    if (pos == end) {
        return;
    }
    int fdW = open(szLogFile, O_WRONLY | O_CLOEXEC);
    if (fdW >= 0) {
        ORVALogEndSet(fdW, pos);
        close(fdW);
    }
}

}  // namespace

extern "C" int ORVALogFileExport(const char *szLogFile, const char *szOutput, const char *szLang)
{
    if (szLogFile == nullptr || szOutput == nullptr || szLang == nullptr) {
        return -1;
    }
    struct stat st;
    if (stat(szLogFile, &st) != 0) {
        syslog(LOG_DEBUG, "Orvatech log file %s not exist", szLogFile);
        return -1;
    }
    // Emptied first: an earlier, longer export leaves no stale lines. The
    // path may lie in a folder others can write: the log goes only into a
    // file of the caller's own with one name, never through a link, into
    // another's file or a FIFO (which would hold the export and its lock).
    int fdOut = OLIBCFileOwnOpen(szOutput, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fdOut < 0) {
        syslog(LOG_ERR, "output log file open failed [%d].\n", errno);
        return -1;
    }
    FILE *fpOut = fdopen(fdOut, "w");
    if (fpOut == nullptr) {
        close(fdOut);
        return -1;
    }
    int fd = OpenLocked(szLogFile, O_RDONLY, false);
    if (fd < 0) {
        if (fd == kLockFailed) {
            syslog(LOG_ERR, "log file lock failed");
        }
        fclose(fpOut);
        return -1;
    }

    // The level names of the language, read once for the whole export.
    char szPath[kcbTextPath];
    OLIBSZHASH *pshLevels = nullptr;
    if (EventsPath(szLang, szPath)) {
        pshLevels = OLIBCSzHashAlloc(512);
        if (pshLevels != nullptr) {
            OLIBCFileGetSection(szPath, kszLevelSection, &pshLevels);
        }
    }
    orva::ScopeExit freeLevels([&] { OLIBCSzHashFree(pshLevels); });

    // The file locked may be a newer one than the one looked at first.
    if (fstat(fd, &st) != 0) {
        fclose(fpOut);
        UnlockClose(fd);
        return -1;
    }
    int ret = -1;
    Walk walk{fd, fpOut, szLang, pshLevels, static_cast<unsigned char *>(malloc(ORVA_LOG_RECORD_MAX))};
    orva::ScopeExit freeBuf([&] { free(walk.pBuf); });
    int64_t start = ORVALogStartGet(fd);
    int64_t end = ORVALogEndGet(fd);
    bool fRange = start >= ORVA_LOG_HEADER_SIZE && end >= ORVA_LOG_HEADER_SIZE && start <= st.st_size &&
                  end <= st.st_size;
    uint16_t cbFirst;
    if (walk.pBuf == nullptr || !fRange) {
        // nothing exported
    } else if (start <= end) {
        uint32_t pos = static_cast<uint32_t>(start);
        if (ReadU16At(fd, pos, &cbFirst) && cbFirst != 0) {
            RunRecords(&walk, &pos, static_cast<uint32_t>(end));
            ret = 0;
            CutEnd(szLogFile, pos, end);
        }
    } else {
        // The older run goes up to the wrap marker, whatever its length.
        uint32_t pos = static_cast<uint32_t>(start);
        RunEnd how = RunRecords(&walk, &pos, UINT32_MAX);
        if (how != RunEnd::kDamaged && end == ORVA_LOG_HEADER_SIZE && pos == start) {
            // No record before the wrap marker and none after the header:
            // nothing was cut short. The end moved onto the marker would make
            // the log one that no export takes (a length of 0 at its start).
            pos = ORVA_LOG_HEADER_SIZE;
        } else if (how != RunEnd::kDamaged && end != ORVA_LOG_HEADER_SIZE) {
            pos = ORVA_LOG_HEADER_SIZE;
            RunRecords(&walk, &pos, static_cast<uint32_t>(end));
        }
        ret = 0;
        CutEnd(szLogFile, pos, end);
    }
    if (fclose(fpOut) != 0) {
        ret = -1;
    }
    UnlockClose(fd);
    return ret;
}
