/*
 * Encrypts one 8-byte block with DES. Key and block are packed big-endian into 64-bit words, so
 * that the tables' bit numbers, counted from the most significant bit, apply directly. Sixteen
 * rounds then mix the halves through Feistel, each with a subkey drawn from the rotating key
 * halves c and d.
 */
#include "encoding_internal.h"

namespace {

/* Bit n (1 = most significant) of a value `width` bits wide. */
inline uint64_t Bit(uint64_t v, unsigned width, unsigned n)
{
    return (v >> (width - n)) & 1u;
}

/* Output bit i takes input bit rgTable[i]. */
uint64_t Permute(uint64_t v, unsigned widthIn, const uint8_t *rgTable, unsigned widthOut)
{
    uint64_t r = 0;
    for (unsigned i = 0; i < widthOut; i++) {
        r = (r << 1) | Bit(v, widthIn, rgTable[i]);
    }
    return r;
}

inline uint32_t Rotl28(uint32_t v, unsigned n)
{
    // The mask drops the bits pushed past bit 27, which would otherwise spill into the other half
    // when c and d are joined.
    return ((v << n) | (v >> (28 - n))) & 0x0FFFFFFFu;
}

uint32_t Feistel(uint32_t r, uint64_t k)
{
    const uint64_t x = Permute(r, 32, g_rgDesE, 48) ^ k;
    uint32_t s = 0;
    for (unsigned i = 0; i < 8; i++) {
        const unsigned six = static_cast<unsigned>((x >> (42 - 6 * i)) & 0x3F);
        // The outer two bits choose the row and the middle four the column: six = 45 (101101)
        // gives row 3, column 6, entry 54.
        const unsigned row = ((six & 0x20) >> 4) | (six & 1);
        const unsigned col = (six >> 1) & 0xF;
        s = (s << 4) | g_rgDesS[i][row * 16 + col];
    }
    return static_cast<uint32_t>(Permute(s, 32, g_rgDesP, 32));
}

}  // namespace

void ORVAEncodingIDesEncrypt(const uint8_t rgKey[8], const uint8_t rgIn[8], uint8_t rgOut[8])
{
    uint64_t key = 0;
    uint64_t block = 0;
    for (unsigned i = 0; i < 8; i++) {
        key = (key << 8) | rgKey[i];
        block = (block << 8) | rgIn[i];
    }
    // This selection leaves out the eight parity bits; the remaining 56 split into two 28-bit
    // halves.
    const uint64_t cd = Permute(key, 64, g_rgDesPC1, 56);
    uint32_t c = static_cast<uint32_t>(cd >> 28);
    uint32_t d = static_cast<uint32_t>(cd & 0x0FFFFFFFu);

    const uint64_t ip = Permute(block, 64, g_rgDesIP, 64);
    uint32_t l = static_cast<uint32_t>(ip >> 32);
    uint32_t r = static_cast<uint32_t>(ip);
    for (unsigned round = 0; round < 16; round++) {
        // The rotations accumulate from round to round, so the rounds must run in order.
        c = Rotl28(c, g_rgDesShifts[round]);
        d = Rotl28(d, g_rgDesShifts[round]);
        const uint64_t k = Permute((static_cast<uint64_t>(c) << 28) | d, 56, g_rgDesPC2, 48);
        const uint32_t t = r;
        r = l ^ Feistel(r, k);
        l = t;
    }
    // The halves are swapped before the final permutation.
    const uint64_t out = Permute((static_cast<uint64_t>(r) << 32) | l, 64, g_rgDesFP, 64);
    for (unsigned i = 0; i < 8; i++) {
        rgOut[i] = static_cast<uint8_t>(out >> (56 - 8 * i));
    }
}
