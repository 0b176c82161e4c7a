/*
 * Builds a stream in memory from an open descriptor. The lock is taken first, so that the header
 * and records are read under it; an empty file gets a fresh header in memory instead. Values stay
 * in the file, and the table holds just their offsets and lengths. A failure after locking goes
 * through ORVAEASClose, which frees whatever was built so far.
 */
#include <stdlib.h>
#include <unistd.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

namespace {

void EASNewHeader(ORVAEASTREAM *p)
{
    memset(p->header, 0, sizeof(p->header));
    EASSet32(p, EAS_OFF_MAGIC, EAS_MAGIC);
    EASSet32(p, EAS_OFF_VERSION, EAS_VERSION);
    memcpy(p->header + EAS_OFF_FILLER, "Mac OS X        ", 16);
    EASSet16(p, EAS_OFF_NDESC, 2);
    EASSet32(p, EAS_OFF_D1_ID, 9);
    EASSet32(p, EAS_OFF_D1_OFF, 50);
    // ORVAEASWriteHeader recomputes this length and the D2 offset from the total size before
    // storing them.
    EASSet32(p, EAS_OFF_D1_LEN, 32);
    EASSet32(p, EAS_OFF_D2_ID, 2);
    EASSet32(p, EAS_OFF_D2_OFF, 82);
    EASSet32(p, EAS_OFF_ATTR, EAS_ATTR_MAGIC);
    EASSet32(p, EAS_OFF_DATA_START, ORVA_EAS_HEADER_SIZE);
}

bool EASReadAt(int fd, void *pBuf, size_t cb, off_t off)
{
    return pread(fd, pBuf, cb, off) == (ssize_t)cb;
}

// The records, as they stand; numbers are checked only before they are used
// for a write.
int EASReadRecords(ORVAEASTREAM *p)
{
    int n = EASGet16(p, EAS_OFF_COUNT);
    // A count of 0 still yields a table, because ORVAEASAllocEntry then adds EAS_GROW slots.
    if (ORVAEASAllocEntry(p, n) != 0) {
        return -1;
    }
    off_t off = ORVA_EAS_HEADER_SIZE;
    for (int i = 0; i < n; ++i) {
        // The fixed part is offset (4), length (4), flags (2) and name length (1); the name
        // follows at byte 11.
        uint8_t rec[11];
        if (!EASReadAt(p->fd, rec, sizeof(rec), off)) {
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        ORVAEASENTRY *pe = &p->pEntries[i];
        uint32_t v32;
        uint16_t v16;
        memcpy(&v32, rec, 4);
        pe->offset = be32toh(v32);
        memcpy(&v32, rec + 4, 4);
        pe->length = be32toh(v32);
        memcpy(&v16, rec + 8, 2);
        pe->flags = be16toh(v16);
        pe->cbName = rec[10];
        pe->szName = static_cast<char *>(malloc((size_t)pe->cbName + 1));
        if (pe->szName == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        if (!EASReadAt(p->fd, pe->szName, pe->cbName, off + 11)) {
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        pe->szName[pe->cbName] = '\0';
        // Records are padded to a multiple of 4: a cbName of 5 takes 16 bytes, one of 6 takes 20.
        off += EASRecordSize(pe->cbName);
    }
    return 0;
}

}  // namespace

extern "C" ORVAEASTREAM *ORVAEASOpen(int fd, int lock)
{
    ORVA_CHECK_ARG_QUIET(fd >= 0, nullptr);
    auto *p = static_cast<ORVAEASTREAM *>(calloc(1, sizeof(ORVAEASTREAM)));
    if (p == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    p->fd = fd;
    p->lock = ORVA_EAS_LOCK_NONE;
    if (ORVAEASLockSet(p, lock) != 0) {
        free(p);
        return nullptr;
    }
    off_t cbFile = lseek(fd, 0, SEEK_END);
    int rc;
    if (cbFile == 0) {
        // Nothing is written until the first write: open and close leave
        // an empty file.
        EASNewHeader(p);
        rc = ORVAEASAllocEntry(p, EAS_GROW);
    } else if (cbFile < 0 || !EASReadAt(fd, p->header, sizeof(p->header), 0)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        rc = -1;
    } else {
        rc = EASReadRecords(p);
    }
    if (rc != 0) {
        // Closing can set an error of its own when unlocking fails, so the first one is saved and
        // put back.
        uint32_t code = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        int line = OLIBCErrGetLine();
        (void)ORVAEASClose(p);
        OLIBCErrSetEx(code, szFile, line);
        return nullptr;
    }
    return p;
}
