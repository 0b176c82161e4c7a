#include <unistd.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace orva::ftputil {

int RunProgram(const char *szfProg, const char *szWord1, const char *szWord2)
{
    // The exec helper answers a program that cannot be executed with the
    // status 255, which would pass for a run.
    if (access(szfProg, X_OK) != 0) {
        ORVA_LOG("%s cannot be run (%m)", szfProg);
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    const int status = OLIBCProcExec(szfProg, szWord1, szWord2, nullptr, nullptr);
    if (status > 0) {
        ORVA_LOG("%s %s exited with status %d", szfProg, szWord1 != nullptr ? szWord1 : "", status);
    }
    return status;
}

}  // namespace orva::ftputil
