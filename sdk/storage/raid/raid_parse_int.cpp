/*
 * Reads a decimal number, clamped to 32 bits: "3000000000" gives 2147483647, null or text without
 * digits 0.
 */
#include <stdint.h>
#include <stdlib.h>

#include "raid_internal.h"

int32_t ORVARaidIParseInt(const char *szText)
{
    if (szText == nullptr) {
        return 0;
    }
    long long n = strtoll(szText, nullptr, 10);
    if (n > INT32_MAX) {
        return INT32_MAX;
    }
    if (n < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(n);
}
