// Shared pieces of the flash stage's sources.
#ifndef NOVATOR_FLASH_INTERNAL_H
#define NOVATOR_FLASH_INTERNAL_H

#include <endian.h>
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"

// The flash code names the function and line in its messages.
#define UPDT_FUNC_LOG(fmt, ...) syslog(LOG_ERR, "%s(%d): " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define UPDT_SRC_FUNC_LOG(fmt, ...) \
    syslog(LOG_ERR, "%s:%d(%s) " fmt, ORVA_SRC, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)

namespace updt {

// Bytes to write and read back while the flash is written, and bytes done.
extern int64_t g_cbPatchTotal;
extern int64_t g_cbPatchDone;
// Writes progress 'P' with done * 40 / total + 60. A percent equal to the
// last one written is not written again unless fForce.
void PatchProgress(bool fForce);

// Sets up every entry of gPatchInfo from its record and its image in the
// working directory, in units of gEraseBlockSize, logging as szFunc; adds
// the blocks the images need to *pTotal. 0 or -1.
int SetUpEntries(const ORVA_FIS_RECORD *pRecords, int nRecords, const char *szFunc, uint64_t *pTotal);

// Copies szSrc onto "/dev/mtd<mtd>" with dd, at most units blocks of the
// driver's unit when units is not 0; the single-device flash's copy. 0 or -1.
int MSysCopy(const char *szSrc, int mtd, uint32_t units);
// Whether the copy's source can be read, logged as szFunc when not: a
// re-partition wipes the flash, so every source is checked before it.
bool MSysSourceReadable(const char *szSrc, const char *szFunc);

// The record's name, terminated even when all 16 bytes are used.
inline void FisName(const ORVA_FIS_RECORD *pRecord, char szName[ORVA_FIS_NAME_SIZE + 1])
{
    size_t cb = strnlen(pRecord->name, ORVA_FIS_NAME_SIZE);
    memcpy(szName, pRecord->name, cb);
    szName[cb] = '\0';
}

}  // namespace updt

#endif
