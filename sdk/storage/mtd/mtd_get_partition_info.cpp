/*
 * Walks a flash directory record by record until one begins with 0xFF, which ends it. The return
 * value is the number of records before that mark, and *pcbSize receives their size in bytes. With
 * a null pRecords it only counts, so a caller can learn the size, allocate and call again.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "mtd_internal.h"
#include "orva/errcheck.h"

namespace {

// Reads one whole record; a read that ends early is a failure.
bool ReadRecord(int fd, unsigned char *pRecord)
{
    size_t cbDone = 0;
    while (cbDone < ORVA_FIS_RECORD_SIZE) {
        ssize_t cb = read(fd, pRecord + cbDone, ORVA_FIS_RECORD_SIZE - cbDone);
        if (cb < 0 && errno == EINTR) {
            // An interrupted read is repeated with cbDone kept, so the record continues where it
            // stopped.
            continue;
        }
        if (cb <= 0) {
            return false;
        }
        cbDone += static_cast<size_t>(cb);
    }
    return true;
}

}  // namespace

extern "C" int ORVAMTDGetPartitionInfo(const char *szDevice, ORVA_FIS_RECORD *pRecords, int cbRecords, int *pcbSize)
{
    if (szDevice == nullptr || pcbSize == nullptr || (pRecords != nullptr && cbRecords <= 0)) {
        MTD_LOG("parameter error");
        return -1;
    }
    int fd = open(szDevice, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        MTD_LOG("fail to open mtd device, errno = %d", errno);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    unsigned char record[ORVA_FIS_RECORD_SIZE];
    for (int nRecords = 0;; nRecords++) {
        memset(record, 0, sizeof(record));
        // End of file does not set errno, so clearing it makes the message show 0 instead of a
        // stale code.
        errno = 0;
        if (!ReadRecord(fd, record)) {
            MTD_LOG("failed to read from %s(errno = %d)", szDevice, errno);
            return -1;
        }
        size_t cbSoFar = static_cast<size_t>(nRecords) * ORVA_FIS_RECORD_SIZE;
        // The end mark is tested before the capacity, so a buffer for exactly the real records is
        // enough.
        if (record[0] == 0xFF) {
            *pcbSize = static_cast<int>(cbSoFar);
            return nRecords;
        }
        if (pRecords != nullptr) {
            // With room for two records the third fails here, after the first two have been
            // copied.
            if (cbSoFar + ORVA_FIS_RECORD_SIZE > static_cast<size_t>(cbRecords)) {
                MTD_LOG("not enough memory");
                return -1;
            }
            memcpy(&pRecords[nRecords], record, sizeof(record));
        }
    }
}
