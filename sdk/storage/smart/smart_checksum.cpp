/*
 * Sums a 512-byte block modulo 256; 0 means it balances.
 */
#include "smart_internal.h"

extern "C" int SmartChecksum(const unsigned char *pBlock)
{
    unsigned sum = 0;
    for (int i = 0; i < SMART_BLOCK_SIZE; i++) {
        sum += pBlock[i];
    }
    return static_cast<int>(sum & 0xFF);
}
