/*
 * Renames firewall rule files to match interface names; the two renames are independent, so a
 * failure of the first is remembered in ret and the second still runs.
 */
#include <errno.h>
#include <stdio.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/network.h"

// The firewall now names its rule files after the interfaces.
extern "C" int UpdateFirewallConf(void)
{
    int ret = 0;
    // ENOENT means there is nothing to move, so a repeated run succeeds; an existing ppp0.conf is
    // replaced.
    if (rename("/etc/firewall/pppoe.conf", "/etc/firewall/ppp0.conf") != 0 && errno != ENOENT) {
        ORVA_LOG("rename /etc/firewall/pppoe.conf file failed! errno=%d/%m", errno);
        ret = -1;
    }
    // Without bonding the condition stops before the rename, and eth0.conf keeps its name.
    if (ORVANetIsBonding() != 0 && rename("/etc/firewall/eth0.conf", "/etc/firewall/bond0.conf") != 0 &&
        errno != ENOENT) {
        ORVA_LOG("rename /etc/firewall/eth0.conf file failed! errno=%d/%m", errno);
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateFirewallConf", ret);
    return ret;
}
