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

// The record's name, terminated even when all 16 bytes are used.
inline void FisName(const ORVA_FIS_RECORD *pRecord, char szName[ORVA_FIS_NAME_SIZE + 1])
{
    size_t cb = strnlen(pRecord->name, ORVA_FIS_NAME_SIZE);
    memcpy(szName, pRecord->name, cb);
    szName[cb] = '\0';
}

}  // namespace updt

#endif
