/*
 * Moves one entry to the end of the table, or removes it, and fills the caller's buffer with the
 * values in their new order. Just the table and header in memory change; the caller has to write
 * them and the buffer to the file. ORVAEASWrite uses the move so that a value can grow without
 * shifting others.
 */
#include <stdlib.h>
#include <unistd.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

namespace {

bool EASReadAt(int fd, void *pBuf, size_t cb, off_t off)
{
    return cb == 0 || pread(fd, pBuf, cb, off) == (ssize_t)cb;
}

}  // namespace

extern "C" int ORVAEASUpdateEntry(ORVAEASTREAM *pStream, int index, void *pBuf, uint32_t cbBuf, int fRemove)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr && pStream->fd >= 0 && index >= 0, -1);
    int n = EASGet16(pStream, EAS_OFF_COUNT);
    ORVA_CHECK_ARG_QUIET(index < n, -1);
    uint64_t cbFile = 0;
    // With values proven to lie end to end, the unsigned subtractions below cannot wrap.
    if (EASCheckLayout(pStream, &cbFile) != 0) {
        return -1;
    }
    uint32_t dataStart = EASGet32(pStream, EAS_OFF_DATA_START);
    uint32_t dataLen = EASGet32(pStream, EAS_OFF_DATA_LEN);
    ORVAEASENTRY entry = pStream->pEntries[index];
    uint32_t off = entry.offset;
    uint32_t len = entry.length;
    if (cbBuf < (fRemove ? dataLen - len : dataLen)) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    ORVA_CHECK_ARG_QUIET(pBuf != nullptr || dataLen == 0, -1);
    // All reads come first, so a failed one leaves the table as it was.
    auto *pb = static_cast<uint8_t *>(pBuf);
    uint32_t cbBefore = off - dataStart;
    // With dataStart 200, dataLen 30, off 210 and len 5, 10 bytes lie before the value and 15
    // after it.
    uint32_t cbAfter = dataStart + dataLen - off - len;
    if (!EASReadAt(pStream->fd, pb, cbBefore, dataStart) ||
        !EASReadAt(pStream->fd, pb + cbBefore, cbAfter, (off_t)off + len) ||
        (!fRemove && !EASReadAt(pStream->fd, pb + cbBefore + cbAfter, len, off))) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    if (index != n - 1) {
        memmove(&pStream->pEntries[index], &pStream->pEntries[index + 1],
                sizeof(ORVAEASENTRY) * (size_t)(n - 1 - index));
        // The values behind the moved one close the gap it left, so their offsets drop by its
        // length.
        for (int i = index; i < n - 1; ++i) {
            pStream->pEntries[i].offset -= len;
        }
        pStream->pEntries[n - 1] = entry;
        pStream->pEntries[n - 1].offset = pStream->pEntries[n - 2].offset + pStream->pEntries[n - 2].length;
    }
    if (fRemove) {
        // One record fewer also moves the data start down, and every remaining offset with it.
        uint32_t cbRec = EASRecordSize(entry.cbName);
        free(pStream->pEntries[n - 1].szName);
        memset(&pStream->pEntries[n - 1], 0, sizeof(ORVAEASENTRY));
        for (int i = 0; i < n - 1; ++i) {
            pStream->pEntries[i].offset -= cbRec;
        }
        EASSet32(pStream, EAS_OFF_DATA_LEN, dataLen - len);
        EASSet16(pStream, EAS_OFF_COUNT, (uint16_t)(n - 1));
        EASSet32(pStream, EAS_OFF_DATA_START, n > 1 ? pStream->pEntries[0].offset : ORVA_EAS_HEADER_SIZE);
    }
    return 0;
}
