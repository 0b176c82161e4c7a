// Private helpers of the disk module.
#ifndef ORVA_DISK_INTERNAL_H
#define ORVA_DISK_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

constexpr size_t kDiskSectorSize = 512;
constexpr uint32_t kDiskErrIo = 0x6C00;  // device read or size request failed

// The name without a leading "/dev/".
inline const char *ORVADiskIStripDev(const char *szPath)
{
    return strncmp(szPath, "/dev/", 5) == 0 ? szPath + 5 : szPath;
}

// The model text of a 512-byte ATA identify block (the 20 words at byte 54,
// each holding its first character in its second byte). At most cbModel - 1
// characters are written; the text is always terminated.
void ORVADiskIModelFromIdentify(const unsigned char *pIdentify, char *szModel, size_t cbModel);

#endif
