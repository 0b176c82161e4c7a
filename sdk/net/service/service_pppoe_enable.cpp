/*
 * Stores the PPPoE switch and then runs the matching start or stop tool. When starting fails, the
 * stored switch goes back to "no".
 */
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "service_internal.h"

// The start tool's own failure status, handed to the caller.
#define ADSL_START_FAILED 19

extern "C" int ORVAServicePPPoEEnable(int op)
{
    ORVA_CHECK_ARG((op == 1 || op == 0), -1);
    if (op == 0) {
        if (OLIBCINFOSetKeyValue("pppoe_enable", "no") != 0) {
            // A failed write is followed by an attempt to store the opposite value.
            OLIBCINFOSetKeyValue("pppoe_enable", "yes");
            return -1;
        }
        // The tool's status is not looked at: switching off returns 0 once the setting is stored.
        orva::service::RunTool(ORVA_SERVICE_ADSL_STOP, nullptr);
        return 0;
    }
    if (OLIBCINFOSetKeyValue("pppoe_enable", "yes") != 0) {
        OLIBCINFOSetKeyValue("pppoe_enable", "no");
        return -1;
    }
    const int status = orva::service::RunTool(ORVA_SERVICE_ADSL_START, nullptr);
    if (status == 0) {
        return 0;
    }
    OLIBCINFOSetKeyValue("pppoe_enable", "no");
    return status == ADSL_START_FAILED ? ADSL_START_FAILED : -1;
}
