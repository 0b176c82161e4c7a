/*
 * Answers 1 only when the ORVA_NET_KIND_ADDRESSED listing holds exactly one interface and it is
 * bond0; a failed listing is logged and gives 0.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetIsBonding(void)
{
    ORVANETINFO rgInfo[orva::kNetIfTableMax];
    const int nCount = OLIBNetGetInterfaceInfo(rgInfo, orva::kNetIfTableMax, ORVA_NET_KIND_ADDRESSED);
    if (nCount < 0) {
        ORVA_LOG("Failed to get net interface, errno=0x%X", OLIBCErrGet());
        return 0;
    }
    return nCount == 1 && strcmp(rgInfo[0].szName, "bond0") == 0 ? 1 : 0;
}
