/*
 * Reads an interface's IPADDR value from its lease file when it uses DHCP and from its ifcfg file
 * otherwise. An interface of another kind gives 0 and a zeroed buffer.
 */
#include <limits.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVALnxGetIP(const char *szIfName, char *szIP, int cbIP)
{
    ORVA_CHECK_ARG_QUIET(szIfName != nullptr && szIfName[0] != '\0', -1);
    ORVA_CHECK_ARG_QUIET(szIP != nullptr && cbIP > 0, -1);
    if (ORVANetIsDevTypeMatch(szIfName, ORVA_NET_KIND_ADDRESSED) == 0) {
        memset(szIP, 0, static_cast<size_t>(cbIP));
        return 0;
    }
    char szPath[PATH_MAX];
    int cbPath;
    // A failed lock or BOOTPROTO read also answers 0 here, so such an interface is read from its
    // ifcfg file.
    if (BlORVALnxIsDHCP(szIfName) == 1) {
        cbPath = snprintf(szPath, sizeof(szPath), "%s%s.info", orva::kNetLeasePrefix, szIfName);
    } else {
        cbPath = snprintf(szPath, sizeof(szPath), "%s%s", orva::kNetIfcfgDir, szIfName);
    }
    if (cbPath >= static_cast<int>(sizeof(szPath)) ||
        OLIBCFileGetKeyValue(szPath, "IPADDR", szIP, cbIP, OLIB_FILE_KEY_FIRST) <= 0) {
        szIP[0] = '\0';
        ORVA_LOG("Failed to OLIBCFileGetKeyValue(IPADDR) orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    return 1;
}
