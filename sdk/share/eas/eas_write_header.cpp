/*
 * Writes the header and the record table to the start of the file, with the total size and
 * descriptor fields derived from the data start and length. Records are packed into a staging
 * buffer that is written out when the next one would not fit. Values and fsync are left to
 * ORVAEASWrite, which calls this first.
 */
#include <unistd.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

namespace {

bool EASWriteAt(int fd, const void *pBuf, size_t cb, off_t off)
{
    return pwrite(fd, pBuf, cb, off) == (ssize_t)cb;
}

}  // namespace

extern "C" int ORVAEASWriteHeader(ORVAEASTREAM *pStream)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr && pStream->fd >= 0, -1);
    uint32_t total = EASGet32(pStream, EAS_OFF_DATA_START) + EASGet32(pStream, EAS_OFF_DATA_LEN);
    EASSet32(pStream, EAS_OFF_TOTAL, total);
    // D1 runs from its offset to the end of the data: offset 50 and total 246 give 196. D2 is
    // empty and sits at that end.
    EASSet32(pStream, EAS_OFF_D1_LEN, total - EASGet32(pStream, EAS_OFF_D1_OFF));
    EASSet32(pStream, EAS_OFF_D2_OFF, total);
    EASSet32(pStream, EAS_OFF_D2_LEN, 0);
    if (!EASWriteAt(pStream->fd, pStream->header, sizeof(pStream->header), 0)) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    uint8_t staging[EAS_STAGING] = {};
    size_t cbUsed = 0;
    off_t off = ORVA_EAS_HEADER_SIZE;
    int n = EASGet16(pStream, EAS_OFF_COUNT);
    for (int i = 0; i < n && i < pStream->capacity; ++i) {
        const ORVAEASENTRY *pe = &pStream->pEntries[i];
        size_t cbRec = EASRecordSize(pe->cbName);
        // A record is never split; the largest takes 268 bytes, so it fits an emptied buffer.
        if (cbUsed + cbRec > sizeof(staging)) {
            if (!EASWriteAt(pStream->fd, staging, cbUsed, off)) {
                ORVA_ERR_SET(ORVA_ERR_WRITE);
                return -1;
            }
            off += (off_t)cbUsed;
            // Padding and unused name bytes are not written one by one, so they rely on the buffer
            // being zero.
            memset(staging, 0, sizeof(staging));
            cbUsed = 0;
        }
        uint8_t *pRec = staging + cbUsed;
        uint32_t v32 = htobe32(pe->offset);
        memcpy(pRec, &v32, 4);
        v32 = htobe32(pe->length);
        memcpy(pRec + 4, &v32, 4);
        uint16_t v16 = htobe16(pe->flags);
        memcpy(pRec + 8, &v16, 2);
        pRec[10] = pe->cbName;
        // The name and its NUL; a read name may lack its NUL in the file.
        if (pe->szName != nullptr && pe->cbName > 0) {
            size_t cbText = strnlen(pe->szName, pe->cbName);
            memcpy(pRec + 11, pe->szName, cbText);
        }
        cbUsed += cbRec;
    }
    if (cbUsed > 0 && !EASWriteAt(pStream->fd, staging, cbUsed, off)) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 0;
}
