/*
 * Sets eth0 back to the MTU text UPDTResetMTU saved; a failed set is only logged and gives 0.
 */
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/net.h"

extern "C" int UPDTRestoreMTU(const char *szSaved)
{
    if (szSaved == nullptr) {
        return 0;
    }
    if (ORVANetSetMTUValue(szSaved, "eth0") < 0) {
        ORVA_LOG("failed to change MTU Value of eth0 to %s.", szSaved);
        return 0;
    }
    ORVA_LOG("Change MTU Value of eth0 to %s.", szSaved);
    return 1;
}
