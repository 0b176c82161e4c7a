/*
 * Accepts an address of four parts whose first is 1 to 223 but not 127 and whose others are 0 to
 * 255.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetIsIPAddr(const char *szIP)
{
    int32_t rgParts[4];
    if (ORVANetSepIP(szIP, rgParts) != 4) {
        return 0;
    }
    bool fInRange = rgParts[0] >= 1 && rgParts[0] <= 223 && rgParts[0] != 127;
    for (int i = 1; i < 4; ++i) {
        // The unsigned cast tests both bounds at once: -1 becomes 4294967295 and is refused.
        fInRange = fInRange && static_cast<uint32_t>(rgParts[i]) <= 255;
    }
    if (!fInRange) {
        ORVA_ERR_SET(ORVA_ERR_NET_BAD_ADDR);
        return 0;
    }
    return 1;
}
