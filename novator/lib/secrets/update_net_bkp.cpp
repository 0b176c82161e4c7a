#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "secrets_internal.h"

// Every part runs whatever the others gave. A part that could not write
// its file leaves it in the old form: the step is not done, and says so.
extern "C" int UpdateNetBkp(void)
{
    bool fWriteFailed = false;
    UPDTINetbkpConf(&fWriteFailed);
    UPDTIS3NetbkpConf(&fWriteFailed);
    UPDTIMySQLPass(&fWriteFailed);
    UPDTIRsyncSecrets(&fWriteFailed);
    ORVA_LOG("%s", "UpdateNetBkp");
    return fWriteFailed ? -1 : 0;
}
