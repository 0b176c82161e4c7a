/*
 * Writes bytes into a named value, adding the entry if needed, and makes the result durable or
 * puts the old state back. After the checks it saves the header, table and stored bytes, then
 * builds the new table in the stream and the complete new data area in pbData. An existing value
 * is first moved to the end, so both cases grow the data at its tail. Space is reserved next, then
 * header and records, values and fsync follow. Failures before the header write restore memory
 * alone; later ones restore the file too.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

namespace {

// What a write may have to put back: the header and table in memory, and
// the stored bytes up to the old total size.
struct EASSaved {
    uint8_t header[ORVA_EAS_HEADER_SIZE];
    // A shallow copy: the names still belong to the stream's table, so freeing this array must not
    // free them.
    ORVAEASENTRY *pEntries = nullptr;
    int n = 0;
    uint8_t *pbFile = nullptr;
    uint32_t cbFile = 0;
    bool fWasEmpty = false;
};

// A request for 0 bytes succeeds without a read; a short read is a failure.
bool EASReadAt(int fd, void *pBuf, size_t cb, off_t off)
{
    return cb == 0 || pread(fd, pBuf, cb, off) == (ssize_t)cb;
}

int EASSave(const ORVAEASTREAM *p, uint64_t cbFile, EASSaved *pSaved)
{
    memcpy(pSaved->header, p->header, sizeof(p->header));
    pSaved->n = EASGet16(p, EAS_OFF_COUNT);
    pSaved->fWasEmpty = cbFile == 0;
    // This is the end of the stored data, which may lie before the real end of the file.
    pSaved->cbFile = pSaved->fWasEmpty ? 0 : EASGet32(p, EAS_OFF_DATA_START) + EASGet32(p, EAS_OFF_DATA_LEN);
    // The extra element, like the extra byte below, avoids malloc(0), whose null result would look
    // like lack of memory.
    pSaved->pEntries = static_cast<ORVAEASENTRY *>(malloc(sizeof(ORVAEASENTRY) * ((size_t)pSaved->n + 1)));
    pSaved->pbFile = static_cast<uint8_t *>(malloc((size_t)pSaved->cbFile + 1));
    if (pSaved->pEntries == nullptr || pSaved->pbFile == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    memcpy(pSaved->pEntries, p->pEntries, sizeof(ORVAEASENTRY) * (size_t)pSaved->n);
    if (!EASReadAt(p->fd, pSaved->pbFile, pSaved->cbFile, 0)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}

// Puts the table back (freeing a name added since) and, when the file was
// touched, its old bytes. The error record of the failure is kept.
void EASRestore(ORVAEASTREAM *p, const EASSaved &saved, bool fFileTouched)
{
    int nNow = EASGet16(p, EAS_OFF_COUNT);
    // Slot saved.n is visited even if the count was not raised yet, because a new entry is filled
    // in before that. With saved.n 3 and a count still at 3, slot 3 is cleared.
    for (int i = saved.n; i < nNow || i == saved.n; ++i) {
        if (i < p->capacity) {
            free(p->pEntries[i].szName);
            memset(&p->pEntries[i], 0, sizeof(ORVAEASENTRY));
        }
    }
    // The old name pointers are still valid here, since a write reorders existing entries but
    // frees none of their names.
    memcpy(p->pEntries, saved.pEntries, sizeof(ORVAEASENTRY) * (size_t)saved.n);
    memcpy(p->header, saved.header, sizeof(p->header));
    if (!fFileTouched) {
        return;
    }
    if (saved.fWasEmpty) {
        (void)!ftruncate(p->fd, 0);
    } else {
        (void)!pwrite(p->fd, saved.pbFile, saved.cbFile, 0);
    }
    (void)fsync(p->fd);
}

// Makes room for the new size before a byte of the old data is rewritten,
// so that running out of space fails with the file untouched.
int EASReserve(int fd, uint64_t cbFile, uint32_t cbTotal)
{
    if (cbTotal <= cbFile) {
        return 0;
    }
    if (fallocate(fd, 0, 0, cbTotal) == 0) {
        return 0;
    }
    // Where the file system lacks fallocate, the file is extended by writing its new last byte.
    // That byte lies past the old end, so no stored data is overwritten.
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    static const uint8_t zero = 0;
    if (pwrite(fd, &zero, 1, (off_t)cbTotal - 1) != 1) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAEASWrite(ORVAEASTREAM *pStream, const char *szName, const void *pData, uint32_t cbSize,
                            uint32_t position, int flags)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr && szName != nullptr && pStream->fd >= 0, -1);
    ORVA_CHECK_ARG_QUIET(pData != nullptr || cbSize == 0, -1);
    // The length byte counts the NUL; a longer name has no true record.
    size_t cbNameText = strlen(szName);
    ORVA_CHECK_ARG_QUIET(cbNameText <= ORVA_EAS_NAME_MAX, -1);
    // These bounds keep position + cbSize from wrapping in 32 bits and let cbSize be returned as
    // an int.
    ORVA_CHECK_ARG_QUIET(cbSize <= INT32_MAX && (uint64_t)position + cbSize <= INT32_MAX, -1);
    if (pStream->lock != ORVA_EAS_LOCK_WRITE) {
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return -1;
    }
    int n = EASGet16(pStream, EAS_OFF_COUNT);
    int index = ORVAEASSearch(pStream, szName);
    // The index alone cannot tell a missing name from a failed search, so the error code decides.
    if (index < 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        return -1;
    }
    if (index < 0 && (flags & ORVA_EAS_WRITE_EXISTING)) {
        errno = ENOENT;
        return -1;
    }
    // Without the overwrite flag an existing value is left alone; a write of 0 bytes then returns
    // 0, though errno is still EEXIST.
    if (index >= 0 && !(flags & ORVA_EAS_WRITE_OVERWRITE)) {
        errno = EEXIST;
        return cbSize == 0 ? 0 : -1;
    }
    uint64_t cbFile = 0;
    if (EASCheckLayout(pStream, &cbFile) != 0) {
        return -1;
    }
    uint32_t dataStart = EASGet32(pStream, EAS_OFF_DATA_START);
    uint32_t dataLen = EASGet32(pStream, EAS_OFF_DATA_LEN);
    // An upper bound for both cases: the largest record, 268 bytes, plus the full extent of the
    // value. It keeps the 32-bit sums below from overflowing, while the 0xFFFF limit keeps the
    // 16-bit count from wrapping.
    uint64_t cbGrowMax = EASRecordSize(255) + (uint64_t)position + cbSize;
    if ((uint64_t)dataStart + dataLen + cbGrowMax > UINT32_MAX || (index < 0 && n >= 0xFFFF)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The table grows before the snapshot and stays grown after a failure; EASRestore copies the
    // old entries into the larger table.
    if (index < 0 && n == pStream->capacity && ORVAEASAllocEntry(pStream, EAS_GROW) != 0) {
        return -1;
    }
    EASSaved saved;
    orva::ScopeExit freeSaved([&] {
        free(saved.pEntries);
        free(saved.pbFile);
    });
    if (EASSave(pStream, cbFile, &saved) != 0) {
        return -1;
    }
    uint8_t *pbData = nullptr;
    orva::ScopeExit freeData([&] { free(pbData); });
    if (index < 0) {
        ORVAEASENTRY *pe = &pStream->pEntries[n];
        // A position above 0 leaves a gap that calloc fills with zeros: position 4 and cbSize 3
        // give a length of 7 with 4 leading zeros.
        pe->length = position + cbSize;
        pe->cbName = (uint8_t)(cbNameText + 1);
        pe->szName = static_cast<char *>(malloc(cbNameText + 1));
        if (pe->szName == nullptr) {
            memset(pe, 0, sizeof(*pe));
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memcpy(pe->szName, szName, cbNameText + 1);
        uint32_t cbRec = EASRecordSize(pe->cbName);
        // The new record pushes the data area back by its own size. With dataStart 200, dataLen 30
        // and a 16-byte record, the data starts at 216 and the new value at 246.
        pe->offset = dataStart + dataLen + cbRec;
        pbData = static_cast<uint8_t *>(calloc((size_t)dataLen + position + cbSize + 1, 1));
        // The old values are read in full because the whole data area moves and has to be
        // rewritten.
        if (pbData == nullptr || !EASReadAt(pStream->fd, pbData, dataLen, dataStart)) {
            ORVA_ERR_SET(pbData == nullptr ? ORVA_ERR_OUT_OF_MEMORY : ORVA_ERR_READ);
            EASRestore(pStream, saved, false);
            return -1;
        }
        for (int i = 0; i < n; ++i) {
            pStream->pEntries[i].offset += cbRec;
        }
        if (cbSize > 0) {
            memcpy(pbData + dataLen + position, pData, cbSize);
        }
        EASSet16(pStream, EAS_OFF_COUNT, (uint16_t)(n + 1));
        EASSet32(pStream, EAS_OFF_DATA_START, dataStart + cbRec);
        EASSet32(pStream, EAS_OFF_DATA_LEN, dataLen + position + cbSize);
    } else {
        uint32_t len = pStream->pEntries[index].length;
        // Just the part past the old end counts as growth: for a length of 10, writing 5 bytes at
        // 8 adds 3, and at 2 adds none.
        uint32_t cbGrow = (uint64_t)position + cbSize > len ? position + cbSize - len : 0;
        pbData = static_cast<uint8_t *>(calloc((size_t)dataLen + cbGrow + 1, 1));
        if (pbData == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        // The buffer receives dataLen bytes with this value last; the zeroed cbGrow bytes behind
        // them become its new tail.
        if (ORVAEASUpdateEntry(pStream, index, pbData, dataLen, 0) != 0) {
            EASRestore(pStream, saved, false);
            return -1;
        }
        // The value is now the last one; it grows with zeros, never shrinks.
        ORVAEASENTRY *pe = &pStream->pEntries[n - 1];
        pe->length += cbGrow;
        EASSet32(pStream, EAS_OFF_DATA_LEN, dataLen + cbGrow);
        if (cbSize > 0) {
            memcpy(pbData + (pe->offset - dataStart) + position, pData, cbSize);
        }
    }
    uint32_t newStart = EASGet32(pStream, EAS_OFF_DATA_START);
    uint32_t newLen = EASGet32(pStream, EAS_OFF_DATA_LEN);
    if (EASReserve(pStream->fd, cbFile, newStart + newLen) != 0) {
        EASRestore(pStream, saved, false);
        return -1;
    }
    // From here on the file may be half rewritten, so a failure must also put the stored bytes
    // back.
    bool fOk = ORVAEASWriteHeader(pStream) == 0;
    if (fOk && newLen > 0 && pwrite(pStream->fd, pbData, newLen, newStart) != (ssize_t)newLen) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        fOk = false;
    }
    fOk = fOk && ORVAEASFlush(pStream) == 0;
    if (!fOk) {
        uint32_t code = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        int line = OLIBCErrGetLine();
        EASRestore(pStream, saved, true);
        OLIBCErrSetEx(code, szFile, line);
        return -1;
    }
    return (int)cbSize;
}
