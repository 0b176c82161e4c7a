/*
 * Walks the entry table of an AppleDouble-style header and takes the hidden and read-only flags
 * from the Finder info and AFP info entries. The outputs are written only on success, and pread
 * leaves the descriptor's file position alone.
 */
#include <endian.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

namespace {

constexpr uint32_t kVersion2 = 0x00020000u;
constexpr size_t kHeaderSize = 26;
constexpr size_t kDescriptorSize = 12;
constexpr uint32_t kIdFinderInfo = 9;
constexpr uint32_t kIdAfpInfo = 14;

uint32_t Be32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return be32toh(v);
}

// The u16 at off, or -1 when the stream ends before it.
int ReadBe16(int fd, uint64_t off)
{
    uint16_t v;
    // A value read lies in 0 to 65535, so -1 cannot be mistaken for one.
    if (off > INT64_MAX - 2 || pread(fd, &v, 2, static_cast<off_t>(off)) != 2) {
        return -1;
    }
    return be16toh(v);
}

}  // namespace

int EAIMacAttrRead(int fd, int *pfHidden, int *pfReadOnly)
{
    uint8_t header[kHeaderSize];
    if (pread(fd, header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header)) || Be32(header + 4) != kVersion2) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    // The count is big-endian: bytes 01 02 give 258 entries.
    const uint16_t cEntries = static_cast<uint16_t>(header[24] << 8 | header[25]);
    int64_t finderFlagsAt = -1;
    int64_t afpAttrAt = -1;
    for (uint32_t i = 0; i < cEntries; i++) {
        uint8_t desc[kDescriptorSize];
        // The descriptors follow the header directly, so entry 2 is read at 26 + 2 * 12 = 50.
        if (pread(fd, desc, sizeof(desc), static_cast<off_t>(kHeaderSize + i * kDescriptorSize)) !=
            static_cast<ssize_t>(sizeof(desc))) {
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        const uint32_t id = Be32(desc);
        const uint64_t off = Be32(desc + 4);
        // The first entry of each id wins. The offset is held in 64 bits, so adding 8 to
        // 0xFFFFFFFF does not wrap.
        if (id == kIdFinderInfo && finderFlagsAt < 0) {
            finderFlagsAt = static_cast<int64_t>(off + 8);
        } else if (id == kIdAfpInfo && afpAttrAt < 0) {
            afpAttrAt = static_cast<int64_t>(off + 2);
        }
    }
    if (finderFlagsAt < 0 && afpAttrAt < 0) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    int finderFlags = 0;
    int afpAttr = 0;
    // One of the two entries is enough, but one that is listed must be readable; an absent one
    // leaves its flags 0.
    if ((finderFlagsAt >= 0 && (finderFlags = ReadBe16(fd, static_cast<uint64_t>(finderFlagsAt))) < 0) ||
        (afpAttrAt >= 0 && (afpAttr = ReadBe16(fd, static_cast<uint64_t>(afpAttrAt))) < 0)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    *pfHidden = (afpAttr & 0x0001) != 0 || (finderFlags & 0x4000) != 0;
    *pfReadOnly = (afpAttr & 0x0020) != 0;
    return 0;
}
