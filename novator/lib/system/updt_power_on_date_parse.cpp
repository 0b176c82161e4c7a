/*
 * Reads an hour, a colon, a minute and seven comma-separated day flags into a schedule entry.
 * Number consumes one integer and advances the cursor, and the caller checks the separator before
 * the next. The entry is written only after all nine have parsed, so a failure leaves it
 * untouched; its enabled field is left to the caller.
 */
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include "novator/updt.h"
#include "system_internal.h"

namespace {

// One number as "%d" takes it (leading white space, a sign, digits), but
// refusing a value an int cannot hold rather than overflowing.
bool Number(const char **pp, int *pValue)
{
    const char *p = *pp;
    while (isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (!isdigit(static_cast<unsigned char>(p[*p == '+' || *p == '-' ? 1 : 0]))) {
        return false;
    }
    char *pEnd = nullptr;
    errno = 0;
    const long value = strtol(p, &pEnd, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *pValue = static_cast<int>(value);
    *pp = pEnd;
    return true;
}

}  // namespace

extern "C" int UPDTPowerOnDateParse(const char *szDate, POWER_SCHED_ENTRY *pEntry)
{
    if (szDate == nullptr || pEntry == nullptr) {
        return -1;
    }
    int rgValue[9];
    const char *p = szDate;
    for (int i = 0; i < 9; ++i) {
        if (i > 0) {
            if (*p != (i == 1 ? ':' : ',')) {
                return -1;
            }
            ++p;
        }
        if (!Number(&p, &rgValue[i])) {
            return -1;
        }
    }
    const int hour = rgValue[0];
    const int minute = rgValue[1];
    // An hour or minute out of range becomes 0 instead of failing the parse: 24:30 gives 0:30.
    pEntry->hour = static_cast<uint8_t>(hour < 0 || hour > 23 ? 0 : hour);
    pEntry->minute = static_cast<uint8_t>(minute < 0 || minute > 59 ? 0 : minute);
    pEntry->days = 0;
    for (int k = 0; k < 7; ++k) {
        // Flag k sets bit k, so 7:30,0,1,1,0,0,0,0 gives days 2 + 4 = 6.
        if (rgValue[2 + k] != 0) {
            pEntry->days = static_cast<uint8_t>(pEntry->days | 1u << k);
        }
    }
    return 0;
}
