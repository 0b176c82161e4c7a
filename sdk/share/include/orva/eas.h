/* The attribute stream file: the extended attributes of one file, kept as
 * an AppleDouble version 2 file whose Finder-information entry carries an
 * "ATTR" block (D/@eaDir/N@OrvaEAStream). */
#ifndef ORVA_EAS_H
#define ORVA_EAS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_EAS_FLUSH  0x2A00

#define ORVA_EAS_HEADER_SIZE   120
#define ORVA_EAS_NAME_MAX      254  /* bytes of a name without its NUL */

/* Record locks: fcntl locks, which belong to the process. Closing ANY other
 * descriptor of the stream file in this process drops the lock. */
#define ORVA_EAS_LOCK_READ   0
#define ORVA_EAS_LOCK_WRITE  1
#define ORVA_EAS_LOCK_NONE   2

/* Write flags are bits: 1 lets an existing attribute be overwritten; 2
 * requires the attribute to exist (3: replace only). 2 alone never writes:
 * EEXIST when present, ENOENT when missing. This system passes 1. */
#define ORVA_EAS_WRITE_OVERWRITE  1
#define ORVA_EAS_WRITE_EXISTING   2

typedef struct {
    uint32_t offset;  /* value offset from the start of the file */
    uint32_t length;  /* value length */
    uint16_t flags;
    uint8_t cbName;   /* bytes of the name with its NUL */
    char *szName;     /* heap copy owned by the entry */
} ORVAEASENTRY;

typedef struct {
    uint8_t header[ORVA_EAS_HEADER_SIZE];  /* file byte order */
    ORVAEASENTRY *pEntries;                /* capacity entries; unused ones zero */
    int32_t fd;                            /* the caller's; never closed here */
    int32_t capacity;
    int32_t lock;
} ORVAEASTREAM;

/* The caller opens fd (read-write and created when it will write) before
 * and closes it after ORVAEASClose. NULL on failure (0x0D00, 0x0400, 0x0A00,
 * 0x0200). An empty file gets a header in memory only. */
ORVAEASTREAM *ORVAEASOpen(int fd, int lock);
int ORVAEASClose(ORVAEASTREAM *pStream);
/* Never waits: a conflicting lock of another process fails with 0x0400. */
int ORVAEASLockSet(ORVAEASTREAM *pStream, int lock);
/* Index of the last attribute of that name, or -1 (0x2000). */
int ORVAEASSearch(const ORVAEASTREAM *pStream, const char *szName);
/* Writes cbSize bytes into the value of szName at byte position, and the
 * whole file; returns cbSize or -1. Stored numbers are checked first (a
 * stream that breaks its layout: 0x0A00), and a failed write puts back what
 * was stored. Needs the write lock (0x0300). */
int ORVAEASWrite(ORVAEASTREAM *pStream, const char *szName, const void *pData, uint32_t cbSize,
                 uint32_t position, int flags);
int ORVAEASWriteHeader(ORVAEASTREAM *pStream);
int ORVAEASAllocEntry(ORVAEASTREAM *pStream, int count);
int ORVAEASFlush(ORVAEASTREAM *pStream);
/* Moves attribute index to the end of the table and reads the data area
 * into pBuf in the new order, with its value last (or left out when
 * fRemove, which also drops the attribute from the table). */
int ORVAEASUpdateEntry(ORVAEASTREAM *pStream, int index, void *pBuf, uint32_t cbBuf, int fRemove);

#ifdef __cplusplus
}
#endif

#endif
