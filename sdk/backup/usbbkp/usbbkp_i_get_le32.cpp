/*
 * Reads four bytes, lowest first, as a 32-bit number on a host of either byte order: 00 08 00 00
 * gives 2048.
 */
#include "orva/backup.h"

extern "C" uint32_t USBBkpIGetLE32(const void *pBytes)
{
    const unsigned char *pb = static_cast<const unsigned char *>(pBytes);
    // Widened before shifting, since a top byte of 0x80 or more shifted by 24 would overflow a
    // signed int.
    return static_cast<uint32_t>(pb[0]) | static_cast<uint32_t>(pb[1]) << 8 | static_cast<uint32_t>(pb[2]) << 16 |
           static_cast<uint32_t>(pb[3]) << 24;
}
