#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetSetMTUValue(const char *szMtu, const char *szIfName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szMtu, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szIfName, -1);
    int ret = 0;
    ORVAETHINFO ethInfo;
    ethInfo.speed = 0;
    if (ORVANetGetEthInfo(&ethInfo, szIfName) != 0) {
        ORVA_LOG("Can not get EthInfo(%X).", OLIBCErrGet());
        ret = -1;
        ethInfo.speed = 100;
    }
    // Slower links take the new MTU when they are next brought up; changing
    // a running gigabit link drops it for a moment, hence the wait.
    if (ethInfo.speed == 1000 || ethInfo.speed == 10000) {
        if (ORVANetSetMTUEth(szMtu, szIfName) != 0) {
            ORVA_LOG("Failed to ifconfig MTU Value(0x%04X)", OLIBCErrGet());
            ret = -1;
        }
        for (unsigned left = 5; left > 0;) {
            left = sleep(left);
        }
    }
    if (ORVANetConfSetMTUValue(szMtu, szIfName) != 0) {
        ORVA_LOG("Failed to ifconfig MTU Value(0x%04X)", OLIBCErrGet());
        ret = -1;
    }
    return ret;
}
