#include "net_internal.h"

extern "C" int checkDNSIp(const char *szDNS)
{
    if (szDNS == nullptr || szDNS[0] == '\0') {
        return 0;
    }
    // The address check reads only the first 31 characters and allows
    // blanks and signs, while the whole text goes into the resolver file:
    // only a plain dotted address may pass.
    const size_t cch = strnlen(szDNS, 16);
    if (cch > 15 || strspn(szDNS, "0123456789.") != cch) {
        return 0;
    }
    return ORVANetIsIPAddr(szDNS) == 1 ? 1 : 0;
}
