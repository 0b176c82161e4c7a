#include <syslog.h>

#include "lib_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace {
const char kServer[] = "/usr/orva/etc/rc.d/S20pgsql.sh";
}

int UPDTIPgSqlServerFrame(const char *szStep, int (*pfnWork)(void))
{
    int ret = 0;
    // A script that is missing or ends with a status other than 0 has not
    // started the server either: counted as failed, not only a signal.
    if (OLIBCProcExec(kServer, "start", nullptr, nullptr, nullptr) != 0) {
        ORVA_LOG("failed to start postgre database.");
        ret = -1;
    }
    if (pfnWork() != 0) {
        ret = -1;
    }
    if (OLIBCProcExec(kServer, "stop", nullptr, nullptr, nullptr) != 0) {
        ORVA_LOG("failed to stop postgre database.");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", szStep, ret);
    return ret;
}
