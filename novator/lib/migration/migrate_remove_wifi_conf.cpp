#include <stdio.h>
#include <strings.h>
#include <unistd.h>

#include <initializer_list>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/file.h"

// Wireless and bridge settings of a model with a wireless card mean nothing
// to one without: the files go, and eth0 leaves the bridge. Every failure
// here is ignored: a file already gone is what this wants.
extern "C" int MigrateRemoveWifiConf(void)
{
    char szValue[32] = "";
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF_DEFAULTS, "support_pci_wifi", szValue, sizeof(szValue),
                             OLIB_FILE_KEY_FIRST) > 0 &&
        strcasecmp(szValue, "yes") == 0) {
        return 0;
    }
    char szPath[128];
    for (const char *szIf : {"wlan0", "lbr0", "br0"}) {
        snprintf(szPath, sizeof(szPath), "/etc/sysconfig/network-scripts/ifcfg-%s", szIf);
        unlink(szPath);
    }
    OLIBCFileRemoveKey("/etc/sysconfig/network-scripts/ifcfg-eth0", "BRIDGE");
    unlink("/usr/orva/etc/pci-wireless.info");
    for (const char *szFormat : {"/etc/dhcpd/dhcpd-%s-%s.info", "/etc/dhcpd/dhcpd-%s-%s.conf"}) {
        snprintf(szPath, sizeof(szPath), szFormat, "lbr0", "lbr0");
        unlink(szPath);
    }
    for (const char *szFormat : {"/etc/hostapd/hostapd-%s.info", "/etc/hostapd/hostapd-%s.conf"}) {
        snprintf(szPath, sizeof(szPath), szFormat, "wlan0");
        unlink(szPath);
    }
    return 0;
}
