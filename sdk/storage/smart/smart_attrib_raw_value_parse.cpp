/*
 * Decodes an attribute's raw value by the named format, then narrows it according to the attribute
 * id and writes the decimal text. The returned number matches the text; null arguments give
 * UINT64_MAX.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

extern "C" uint64_t SmartAttribRawValueParse(char *szOut, const SMARTATTRIB *pAttr, const char *szFormat)
{
    if (szOut == nullptr || pAttr == nullptr || szFormat == nullptr) {
        ORVA_LOG("Invalid input !");
        return UINT64_MAX;
    }
    uint64_t ullValue = SmartAttribRawValueByFormat(szFormat, pAttr);
    switch (pAttr->id) {
    case 9:  // power-on time
        ullValue &= 0xFFFFFFFFu;
        snprintf(szOut, SMART_RAW_TEXT_MAX, "%lld", static_cast<long long>(ullValue));
        break;
    case 3:
    case 5:
    case 196:
        // In the default order, 0x0000000A0003 becomes 3: the bytes above the low two are dropped.
        ullValue &= 0xFFFFu;
        snprintf(szOut, SMART_RAW_TEXT_MAX, "%d", static_cast<int>(ullValue));
        break;
    case 190:
    case 194:
        // The formatted value is discarded here; raw byte 0 alone counts.
        ullValue = pAttr->raw[0];
        snprintf(szOut, SMART_RAW_TEXT_MAX, "%d", pAttr->raw[0]);
        break;
    default:
        snprintf(szOut, SMART_RAW_TEXT_MAX, "%lld", static_cast<long long>(ullValue));
        break;
    }
    return ullValue;
}
