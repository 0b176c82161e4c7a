/*
 * Converts a byte-swapped identity string of cb bytes to trimmed, terminated text: "BADC" becomes
 * "ABCD".
 */
#include "smart_internal.h"

namespace {
constexpr int kIdStringMax = 64;
}  // namespace

extern "C" void SmartIdStringFormat(char *szOut, const unsigned char *pIn, int cb)
{
    if (szOut == nullptr || pIn == nullptr || cb < 0) {
        return;
    }
    // The drive stores each pair of characters swapped.
    char szSwapped[kIdStringMax + 1];
    // Longer input is cut to 64 bytes, which leaves room for the terminator.
    int n = cb < kIdStringMax ? cb : kIdStringMax;
    for (int i = 0; i + 1 < n; i += 2) {
        szSwapped[i] = static_cast<char>(pIn[i + 1]);
        szSwapped[i + 1] = static_cast<char>(pIn[i]);
    }
    if (n % 2 != 0) {
        // An odd last byte has no partner and stays put.
        szSwapped[n - 1] = static_cast<char>(pIn[n - 1]);
    }
    szSwapped[n] = '\0';
    SmartStrTrim(szOut, szSwapped);
}
