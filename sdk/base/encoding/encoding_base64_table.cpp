/*
 * Holds the Base64 alphabet and its inverse, which is derived from the same 64 characters at
 * compile time, so lookups need no start-up step.
 */
#include "encoding_internal.h"

const char g_rgBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> rgTable{};
    // Every entry starts as no value, since 0 is the valid value of 'A'.
    for (uint8_t &v : rgTable) {
        v = ORVA_BASE64_NO_VALUE;
    }
    constexpr char szAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned i = 0; i < 64; i++) {
        rgTable[static_cast<uint8_t>(szAlphabet[i])] = static_cast<uint8_t>(i);
    }
    return rgTable;
}

}  // namespace

static_assert(MakeDecodeTable()['A'] == 0 && MakeDecodeTable()['/'] == 63 &&
              MakeDecodeTable()['='] == ORVA_BASE64_NO_VALUE);

constinit const std::array<uint8_t, 256> g_rgBase64Decode = MakeDecodeTable();
