#include <errno.h>
#include <stdio.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

// A later build went back to the PPPoE name for the PPPoE rule file.
extern "C" int UpdateFirewallPPPoEConf(void)
{
    if (rename("/etc/firewall/ppp0.conf", "/etc/firewall/pppoe.conf") != 0 && errno != ENOENT) {
        ORVA_LOG("rename /etc/firewall/ppp0.conf file failed! errno=%d/%m", errno);
        return -1;
    }
    return 0;
}
