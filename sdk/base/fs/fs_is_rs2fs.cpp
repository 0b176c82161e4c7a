/*
 * Recognises the file system by a signature in one raw sector; an unreadable device answers 0,
 * like a foreign one.
 */
#include <string.h>

#include "orva/fs.h"

namespace {
constexpr uint64_t kRs2FsSector = 128;  // byte 65536
constexpr size_t kMagicOffset = 52;
constexpr char kMagic[] = "OrVaRs2Fs";
}  // namespace

extern "C" int ORVAFSIsRs2Fs(const char *szDev)
{
    if (szDev == nullptr) {
        return 0;
    }
    unsigned char rgSector[512];
    if (ORVAFSDevSectorRead(szDev, kRs2FsSector, rgSector) != 0) {
        return 0;
    }
    // The terminator is left out, so nine bytes are compared.
    return strncmp(reinterpret_cast<const char *>(rgSector) + kMagicOffset, kMagic, sizeof(kMagic) - 1) == 0 ? 1 : 0;
}
