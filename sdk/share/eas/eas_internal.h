#ifndef ORVA_EAS_INTERNAL_H
#define ORVA_EAS_INTERNAL_H

#include <endian.h>
#include <stdint.h>
#include <string.h>

#include "orva/eas.h"

#define EAS_MAGIC        0x00051607u
#define EAS_VERSION      0x00020000u
#define EAS_ATTR_MAGIC   0x41545452u
#define EAS_GROW         5
#define EAS_STAGING      1024

// Header field offsets.
enum {
    EAS_OFF_MAGIC = 0,
    EAS_OFF_VERSION = 4,
    EAS_OFF_FILLER = 8,
    EAS_OFF_NDESC = 24,
    EAS_OFF_D1_ID = 26,
    EAS_OFF_D1_OFF = 30,
    EAS_OFF_D1_LEN = 34,
    EAS_OFF_D2_ID = 38,
    EAS_OFF_D2_OFF = 42,
    EAS_OFF_D2_LEN = 46,
    EAS_OFF_ATTR = 84,
    EAS_OFF_TOTAL = 92,
    EAS_OFF_DATA_START = 96,
    EAS_OFF_DATA_LEN = 100,
    EAS_OFF_COUNT = 118,
};

static inline uint32_t EASGet32(const ORVAEASTREAM *p, int off)
{
    uint32_t v;
    memcpy(&v, p->header + off, 4);
    return be32toh(v);
}
static inline void EASSet32(ORVAEASTREAM *p, int off, uint32_t v)
{
    v = htobe32(v);
    memcpy(p->header + off, &v, 4);
}
static inline uint16_t EASGet16(const ORVAEASTREAM *p, int off)
{
    uint16_t v;
    memcpy(&v, p->header + off, 2);
    return be16toh(v);
}
static inline void EASSet16(ORVAEASTREAM *p, int off, uint16_t v)
{
    v = htobe16(v);
    memcpy(p->header + off, &v, 2);
}
// Bytes a record takes in the file.
static inline uint32_t EASRecordSize(uint8_t cbName)
{
    return ((uint32_t)cbName + 14) & ~3u;
}

// Whether the stored numbers keep the layout's invariants (records end at
// data start, values end to end from there, all within the file); a file
// of size 0 with no attributes is a new stream. 0, or -1 with 0x0A00.
int EASCheckLayout(const ORVAEASTREAM *pStream, uint64_t *pcbFile);

#endif
