#include <sys/stat.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/file.h"
#include "orva/proc.h"
#include "orva/service.h"

extern "C" const char *DNSResolvConfSourceGet(int fStatic)
{
    if (fStatic) {
        return OLIBCFileExist(orva::kNetResolvStatic) == 1 ? orva::kNetResolvStatic : nullptr;
    }
    struct stat st;
    // Connected (1) or unknown (-1): the PPPoE client's file counts.
    if (stat(orva::kNetResolvPPPoE, &st) == 0 && ORVAServicePPPoEStatusGet(0) != 0) {
        return orva::kNetResolvPPPoE;
    }
    if (stat(orva::kNetResolvDHCP, &st) == 0) {
        if (OLIBCProcIsProcAlive("/sbin/dhcpcd") == 1) {
            return orva::kNetResolvDHCP;
        }
        // Left by a DHCP client that no longer runs.
        unlink(orva::kNetResolvDHCP);
    }
    return nullptr;
}
