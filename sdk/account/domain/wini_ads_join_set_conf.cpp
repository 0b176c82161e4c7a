/*
 * Joins the ADS domain first and rewrites smb.conf only afterwards, so a failed join does not
 * reach the configuration change. Both steps get the same fSign.
 */
#include "orva/domain.h"
#include "orva/errcheck.h"

extern "C" int WINIAdsJoinSetConf(ORVAWINJOININFO *pInfo, int fSign)
{
    if (WINICheckAndJoinDomain(pInfo, 1, fSign) != 0) {
        ORVA_LOG("check and join failed (%d) (%d)", -1, fSign);
        return -1;
    }
    if (ErrWINISmbConfModify1(pInfo, 1, fSign) != 0) {
        ORVA_LOG("modify configuration failed (%d)", fSign);
        WINIState1Set("WINIAdsJoinSetConf", "Error System.");
        return -1;
    }
    return 0;
}
