#ifndef ORVA_LOCK_INTERNAL_H
#define ORVA_LOCK_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

#include "orva/lock.h"

#define ORVA_LOCK_DIR "/tmp/lock/"

/* One named lock of this process. */
typedef struct {
    FILE *pFile;         /* the lock file while held, else NULL */
    const char *szPath;  /* "/tmp/lock/<name>" */
    uint32_t uBit;       /* 0 ends the table */
    int32_t nCount;      /* nested holds; 0 when free */
    int32_t op;          /* the flock operation it was taken with */
} OLIBLOCKENTRY;

/* 28 entries in locking order, then the terminating entry (bit 0). */
extern OLIBLOCKENTRY g_rgLockTable[];

#endif
