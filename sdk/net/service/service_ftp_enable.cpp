#include "orva/conf.h"
#include "orva/errcheck.h"
#include "service_internal.h"

extern "C" int ORVAServiceFTPEnable(int fEnable)
{
    ORVA_CHECK_ARG_QUIET(fEnable == 0 || fEnable == 1, -1);
    if (OLIBCINFOSetKeyValue("runftpd", fEnable ? "yes" : "no") != 0) {
        return -1;
    }
    // The script's own status does not fail the switch (it is logged).
    return orva::service::RunTool(ORVA_SERVICE_FTP_SCRIPT, fEnable ? "start" : "stop") < 0 ? -1 : 0;
}
