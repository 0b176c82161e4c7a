#include <endian.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"
#include "orva/errcheck.h"

using namespace orva::log;

namespace {

const unsigned char kMarker[2] = {0, 0};

// Start and end both 16 in one write, so no mix of old and new is ever seen.
bool ResetRange(int fd)
{
    uint32_t aBe[2] = {htobe32(ORVA_LOG_HEADER_SIZE), htobe32(ORVA_LOG_HEADER_SIZE)};
    return pwrite(fd, aBe, sizeof(aBe), 8) == static_cast<ssize_t>(sizeof(aBe)) && fsync(fd) == 0;
}

bool WriteAtEx(int fd, uint32_t off, const void *pBuf, size_t cb)
{
    return lseek(fd, off, SEEK_SET) == static_cast<off_t>(off) &&
           ORVALogWriteByte(fd, pBuf, static_cast<int>(cb)) == static_cast<int>(cb);
}

// The ring step of one record; start and end as read from the header.
bool Place(int fd, const unsigned char *pRecord, size_t cbRecord, uint32_t start, uint32_t end)
{
    const int64_t cb = static_cast<int64_t>(cbRecord);
    const int64_t limit = g_cbLimit;
    // Signed: an end past a limit that was lowered wraps the ring instead of
    // counting as some 4 GiB of room.
    auto roomAfter = [&](uint32_t e) { return limit - static_cast<int64_t>(e) - 2; };

    if (end >= start) {
        if (start == end && roomAfter(end) < cb && end != ORVA_LOG_HEADER_SIZE) {
            // An empty ring starts again at the front rather than failing
            // every record that does not fit after its end.
            if (!ResetRange(fd)) {
                return false;
            }
            start = end = ORVA_LOG_HEADER_SIZE;
        }
        if (roomAfter(end) >= cb) {
            if (!WriteAtEx(fd, end, pRecord, cbRecord)) {
                syslog(LOG_ERR, "sdk/orvalog1 : line 335");
                return false;
            }
            return ORVALogEndSet(fd, end + static_cast<uint32_t>(cb)) >= 0;
        }
        if (!WriteAtEx(fd, end, kMarker, sizeof(kMarker))) {
            syslog(LOG_ERR, "sdk/orvalog1 : lline 349");
            return false;
        }
        int64_t freed = 0;
        while (freed <= cb) {
            uint16_t cbOld;
            // A length carrying start past the end is damage, not a record.
            if (!ReadU16At(fd, start, &cbOld) || cbOld == 0 || static_cast<int64_t>(start) + cbOld > end) {
                return false;
            }
            start += cbOld;
            freed += cbOld;
            if (ORVALogStartSet(fd, start) < 0) {
                return false;
            }
        }
        if (!WriteAtEx(fd, ORVA_LOG_HEADER_SIZE, pRecord, cbRecord)) {
            syslog(LOG_ERR, "sdk/orvalog1 : line 371");
            return false;
        }
        return ORVALogEndSet(fd, ORVA_LOG_HEADER_SIZE + static_cast<uint32_t>(cb)) >= 0;
    }

    int64_t gap = static_cast<int64_t>(start) - end;
    if (gap > cb) {
        if (!WriteAtEx(fd, end, pRecord, cbRecord)) {
            return false;
        }
        return ORVALogEndSet(fd, end + static_cast<uint32_t>(cb)) >= 0;
    }
    // The older run ends at its wrap mark, inside the file: a length that
    // runs past the file's end is damage and ends the run like the mark.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    bool fUsedUp = false;
    for (;;) {
        uint16_t cbOld;
        if (ReadU16At(fd, start, &cbOld) && cbOld != 0 && static_cast<int64_t>(start) + cbOld <= st.st_size) {
            start += cbOld;
            gap += cbOld;
        } else {
            // The older run is used up: the records left lie from 16 to end.
            if (fUsedUp) {
                return false;
            }
            fUsedUp = true;
            start = ORVA_LOG_HEADER_SIZE;
            uint16_t cbFront;
            if (!ReadU16At(fd, start, &cbFront) || cbFront == 0 || start + cbFront > st.st_size) {
                syslog(LOG_ERR, "sdk/orvalog1 : lline %d", 162);
                return false;
            }
            if (roomAfter(end) >= cb) {
                gap = roomAfter(end);
            } else {
                if (!WriteAtEx(fd, end, kMarker, sizeof(kMarker))) {
                    syslog(LOG_ERR, "sdk/orvalog1 : lline 410");
                    return false;
                }
                end = ORVA_LOG_HEADER_SIZE;
                start = ORVA_LOG_HEADER_SIZE + cbFront;
                gap = cbFront;
            }
        }
        if (ORVALogStartSet(fd, start) < 0) {
            return false;
        }
        if (gap > cb) {
            if (!WriteAtEx(fd, end, pRecord, cbRecord)) {
                syslog(LOG_ERR, "sdk/orvalog1 : lline 432");
                return false;
            }
            return ORVALogEndSet(fd, end + static_cast<uint32_t>(cb)) >= 0;
        }
    }
}

}  // namespace

extern "C" int ORVALogRecordWriteNamed(const char *szUser, const char *szPath, int level, uint32_t eventId,
                                       const char *szArg1, const char *szArg2, const char *szArg3, const char *szArg4)
{
    if (szPath == nullptr) {
        return -1;
    }
    // Created 0600 and set so after every write, whatever the umask; the
    // umask itself is left alone.
    int fd = OpenLocked(szPath, O_RDWR | O_CREAT, true);
    if (fd == kOpenFailed) {
        syslog(LOG_ERR, "logfile %s open error while writing!", szPath);
        return -1;
    }
    if (fd < 0) {
        return -1;
    }
    unsigned char *pRecord = nullptr;
    orva::ScopeExit done([&] {
        free(pRecord);
        fchmod(fd, 0600);
        UnlockClose(fd);
    });
    if (ORVALogHeaderCheck(fd) < 0) {
        return -1;
    }
    uint32_t start, end;
    if (!RangeGet(fd, &start, &end)) {
        start = end = ORVA_LOG_HEADER_SIZE;
        if (!ResetRange(fd)) {
            return -1;
        }
    }
    size_t cbRecord = ORVALogRecordBuildNamed(&pRecord, szUser, level, eventId, szArg1, szArg2, szArg3, szArg4);
    if (cbRecord == 0) {
        ORVA_LOG("no record of event %X: too long or out of memory", eventId);
        return -1;
    }
    return Place(fd, pRecord, cbRecord, start, end) ? 0 : -1;
}
