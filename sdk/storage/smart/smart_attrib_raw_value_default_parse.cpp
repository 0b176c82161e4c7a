/*
 * Turns an attribute's raw bytes into a number and its decimal text without a format name. szOut
 * must have room for SMART_RAW_TEXT_MAX bytes.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

extern "C" uint64_t SmartAttribRawValueDefaultParse(char *szOut, const SMARTATTRIB *pAttr)
{
    if (szOut == nullptr || pAttr == nullptr) {
        ORVA_LOG("Invalid input !");
        return UINT64_MAX;
    }
    if (pAttr->id == 190 || pAttr->id == 194) {
        snprintf(szOut, SMART_RAW_TEXT_MAX, "%d", pAttr->raw[0]);
        return pAttr->raw[0];
    }
    uint64_t ullValue = 0;
    // Raw byte 0 is least significant, so the loop starts at byte 5.
    for (int i = 5; i >= 0; i--) {
        ullValue = (ullValue << 8) | pAttr->raw[i];
    }
    snprintf(szOut, SMART_RAW_TEXT_MAX, "%lld", static_cast<long long>(ullValue));
    return ullValue;
}
