#include <string.h>
#include <syslog.h>

#include "network_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/network.h"

// Adaptive load balancing is no longer offered: such a bond becomes an
// active-backup one.
extern "C" int UPDTRemoveALB(void)
{
    int ret = 0;
    ORVALINKAGGR aggr;
    memset(&aggr, 0, sizeof(aggr));
    if (ORVANetLinkAggrGet("bond0", &aggr) == 0 && aggr.mode == ORVA_LINKAGGR_BALANCE_ALB) {
        aggr.mode = ORVA_LINKAGGR_ACTIVE_BACKUP;
        if (ORVANetLinkAggrSet(&aggr) < 0) {
            ret = -1;
        }
    }
    ORVA_LOG("%s, err: %d", "UPDTRemoveALB", ret);
    return ret;
}
