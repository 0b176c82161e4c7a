/*
 * Builds a 64-bit number from an attribute entry, byte by byte, in the order its named format
 * spells out.
 */
#include <string.h>

#include "smart_internal.h"

extern "C" uint64_t SmartAttribRawValueByFormat(const char *szFormat, const SMARTATTRIB *pAttr)
{
    if (pAttr == nullptr) {
        return 0;
    }
    const SmartRawFormat *pFormat = g_rgSmartRawFormats;
    // A null or unknown name stops at the null-named last row, whose order is the default.
    while (pFormat->szName != nullptr && (szFormat == nullptr || strcmp(pFormat->szName, szFormat) != 0)) {
        pFormat++;
    }
    uint64_t ullValue = 0;
    for (const char *p = pFormat->szOrder; *p != '\0'; p++) {
        uint8_t b = 0;
        if (*p >= '0' && *p <= '5') {
            b = pAttr->raw[*p - '0'];
        } else if (*p == 'r') {
            b = pAttr->reserved;
        } else if (*p == 'v') {
            b = pAttr->current;
        } else if (*p == 'w') {
            b = pAttr->worst;
        }
        // With order "543210", raw bytes 0x10, 0x27, 0, 0, 0, 0 give 0x2710, or 10000.
        ullValue = (ullValue << 8) | b;
    }
    return ullValue;
}
