/*
 * Checks an interface against a kind by listing the interfaces of that kind and looking for the
 * exact name. A name not in the list records ORVA_ERR_NET_NOT_FOUND; an empty or failed listing is
 * logged and also gives 0.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetIsDevTypeMatch(const char *szIfName, int kind)
{
    ORVA_CHECK_ARG_QUIET(szIfName != nullptr, 0);
    ORVANETINFO rgInfo[orva::kNetIfTableMax];
    int nCount = OLIBNetGetInterfaceInfo(rgInfo, orva::kNetIfTableMax, kind);
    if (nCount <= 0) {
        ORVA_LOG("Failed to OLIBNetGetInterfaceInfo(0x%X)=[%d], orvaerr=[0x%04X]", kind, nCount, OLIBCErrGet());
        return 0;
    }
    for (int i = 0; i < nCount; ++i) {
        if (strcmp(szIfName, rgInfo[i].szName) == 0) {
            return 1;
        }
    }
    ORVA_ERR_SET(ORVA_ERR_NET_NOT_FOUND);
    return 0;
}
