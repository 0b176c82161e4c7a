/*
 * Stores the DNS mode before running the update, which picks its source by the stored dns_mode; a
 * failed update leaves the new mode stored.
 */
#include "net_internal.h"
#include "orva/conf.h"
#include "orva/errcheck.h"

extern "C" int ORVANetDNSModeSet(const char *szMode)
{
    ORVA_CHECK_ARG(((void *)0) != szMode, -1);
    ORVA_CHECK_ARG_QUIET(strcmp(szMode, "static") == 0 || strcmp(szMode, "auto") == 0, -1);
    if (OLIBCINFOSetKeyValue("dns_mode", szMode) != 0) {
        return -1;
    }
    return ORVANetDNSUpdate();
}
