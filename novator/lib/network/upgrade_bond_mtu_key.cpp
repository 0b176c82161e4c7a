#include <string.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/network.h"
#include "network_internal.h"

namespace {

int Change(void *)
{
    int ret = 0;
    ORVANETINFO rgInfo[32] = {};
    char szValue[32] = {};
    char szBond[32] = {};
    if (OLIBNetGetInterfaceInfo(rgInfo, 32, ORVA_NET_KIND_ADDRESSED) == 1 && strcmp(rgInfo[0].szName, "bond0") == 0 &&
        OLIBCFileGetKeyValue(ORVA_INFO_CONF, "bond0_mtu", szBond, sizeof(szBond), 0) == 0 &&
        OLIBCFileGetKeyValue(ORVA_INFO_CONF, "eth0_mtu", szValue, sizeof(szValue), 0) > 0 && szValue[0] != '\0' &&
        OLIBCFileSetKeyValue(ORVA_INFO_CONF, "bond0_mtu", szValue, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("Failed to update [%s] in /etc/orvainfo.conf.", "bond0_mtu");
        ret = -1;
    }
    ORVA_LOG("%s, err=%d", "UpgradeBondMTUKey", ret);
    return ret;
}

}  // namespace

// A unit whose only addressed link is the bond takes the first port's MTU
// for it.
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpgradeBondMTUKey(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
