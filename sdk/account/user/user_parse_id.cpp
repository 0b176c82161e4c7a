#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_internal.h"

int UserIParseId(const char *szText, uint32_t *pId)
{
    const char *p = szText;
    while (isspace(static_cast<unsigned char>(*p))) {
        p++;
    }
    bool fNegative = false;
    if (*p == '-' || *p == '+') {
        fNegative = *p == '-';
        p++;
    }
    // Digits only from here: strtoull would take a second sign.
    if (!isdigit(static_cast<unsigned char>(*p))) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    errno = 0;
    const unsigned long long magnitude = strtoull(p, nullptr, 10);
    // Within 32 bits as on the appliance: "-1" is all bits, 2^32 is too big.
    if (errno != 0 || magnitude > UINT32_MAX) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    const uint32_t value = static_cast<uint32_t>(magnitude);
    *pId = fNegative ? static_cast<uint32_t>(0u - value) : value;
    if (*pId == 0 && szText[0] != '0') {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    return 0;
}
