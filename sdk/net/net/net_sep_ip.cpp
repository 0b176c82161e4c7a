#include <stdint.h>
#include <stdlib.h>

#include "net_internal.h"
#include "orva/errcheck.h"

namespace {

// The appliance's long has 32 bits and its strtol saturates there: a wider
// value must not wrap into a valid part.
int32_t Narrow(long value)
{
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int ORVANetSepIP(const char *szIP, int32_t rgParts[4])
{
    ORVA_CHECK_ARG_QUIET(szIP != nullptr && rgParts != nullptr, 0);
    char szCopy[32];
    snprintf(szCopy, sizeof(szCopy), "%s", szIP);
    const char *p = szCopy;
    for (int i = 0; i < 4; ++i) {
        char *pEnd = nullptr;
        rgParts[i] = Narrow(strtol(p, &pEnd, 0));
        if (i < 3 && *pEnd != '.') {
            ORVA_ERR_SET(ORVA_ERR_NET_BAD_ADDR);
            return i;
        }
        if (i == 3 && *pEnd != '\0') {
            ORVA_ERR_SET(ORVA_ERR_NET_BAD_ADDR);
            return 3;
        }
        p = pEnd + 1;
    }
    return 4;
}
