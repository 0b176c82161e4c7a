#include "hash_internal.h"

uint32_t OLIBCSzHashIIndex(const char *szKey, int32_t nBuckets)
{
    const auto *p = reinterpret_cast<const unsigned char *>(szKey);
    uint32_t sum = 0;
    while (true) {
        uint32_t word = 0;
        int i = 0;
        for (; i < 4 && p[i] != '\0'; i++) {
            word |= static_cast<uint32_t>(p[i]) << (24 - 8 * i);
        }
        // The sum wraps at 32 bits: "abcde" gives 0x61626364 + 0x65000000 = 0xC6626364, which is
        // then reduced to a bucket number.
        sum += word;
        if (i < 4) {
            break;
        }
        p += 4;
    }
    return sum % static_cast<uint32_t>(nBuckets);
}
