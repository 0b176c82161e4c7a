#include <sys/stat.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

// A side file written by a client becomes a stream by a rename, so every
// number in it is outside input: they feed allocations, reads and offsets.
int EASCheckLayout(const ORVAEASTREAM *pStream, uint64_t *pcbFile)
{
    struct stat st;
    if (fstat(pStream->fd, &st) != 0) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    *pcbFile = (uint64_t)st.st_size;
    uint32_t n = EASGet16(pStream, EAS_OFF_COUNT);
    uint64_t dataStart = EASGet32(pStream, EAS_OFF_DATA_START);
    uint64_t dataLen = EASGet32(pStream, EAS_OFF_DATA_LEN);
    if (n > (uint32_t)pStream->capacity) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    uint64_t cbRecords = ORVA_EAS_HEADER_SIZE;
    uint64_t cbValues = 0;
    for (uint32_t i = 0; i < n; ++i) {
        cbRecords += EASRecordSize(pStream->pEntries[i].cbName);
    }
    bool fOk = cbRecords == dataStart && dataStart + dataLen <= UINT32_MAX;
    for (uint32_t i = 0; fOk && i < n; ++i) {
        fOk = pStream->pEntries[i].offset == dataStart + cbValues;
        cbValues += pStream->pEntries[i].length;
    }
    fOk = fOk && cbValues == dataLen;
    if (fOk && !(st.st_size == 0 && n == 0)) {
        fOk = dataStart + dataLen <= (uint64_t)st.st_size;
    }
    if (!fOk) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}
