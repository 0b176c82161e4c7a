/*
 * Sets router_type=upnp in the router.conf section named after the default gateway's address,
 * provided runupnpportmapping is yes; otherwise it returns 0 and writes nothing.
 */
#include <string.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/network.h"

// Port mapping by UPnP is now a router type of the gateway's section.
extern "C" int UpdateUPnPRouterConf(void)
{
    const char kRouter[] = "/etc/portforward/router.conf";
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "runupnpportmapping", "yes", 0) != 1) {
        return 0;
    }
    char szGateway[16] = {};
    if (ORVANetDefaultGatewayGet(szGateway, sizeof(szGateway)) < 0) {
        ORVA_LOG("Failed to get default gateway.");
        return -1;
    }
    if (ORVANetIsIPAddr(szGateway) != 1 || strcmp(szGateway, "0.0.0.0") == 0) {
        ORVA_LOG("InValied Gateway IP [%s]", szGateway);
        return -1;
    }
    // The runupnpportmapping key is kept, so a repeated run sets the value again for the gateway
    // of that moment.
    if (OLIBCFileSetSectionValue(kRouter, szGateway, "router_type", "upnp", "%s=%s\n") < 0) {
        ORVA_LOG("Failed to set section of [%s] in file[%s]", szGateway, kRouter);
        return -1;
    }
    return 0;
}
