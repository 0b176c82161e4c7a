#include "orva/afp.h"
#include "orva/conf.h"
#include "orva/file.h"
#include "orva/proc.h"

extern "C" int ORVAAFPIsRunning(void)
{
    // A missing key counts as "no": the service was never switched on.
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "runafp", "no", 1) == 1) {
        return 0;
    }
    return OLIBCProcIsAliveByPidFile(ORVA_AFP_PID_FILE) == 1 ? 1 : 0;
}
