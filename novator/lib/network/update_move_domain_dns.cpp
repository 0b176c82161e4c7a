#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/file.h"
#include "orva/network.h"
#include "network_internal.h"

namespace {

int Change(void *)
{
    int ret = 0;
    char szDns[32] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "domain_dns", szDns, sizeof(szDns), 0) > 0 && szDns[0] != '\0') {
        ret = ORVANetDNSSet(szDns);
    }
    // A key left by a failed removal is moved again by the next run; this
    // one has not finished.
    if (ret >= 0 && OLIBCFileRemoveKey(ORVA_INFO_CONF, "domain_dns") < 0) {
        ret = -1;
    }
    return ret;
}

}  // namespace

// The DNS server once kept in the appliance settings goes to the DNS
// setting; the old key stays until the server is stored there.
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateMoveDomainDNS(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
