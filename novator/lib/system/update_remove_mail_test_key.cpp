#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int UpdateRemoveMailTestKey(void)
{
    if (OLIBCFileRemoveKey(ORVA_INFO_CONF, "eventtest") < 1) {
        ORVA_LOG("Fail to remove key [eventtest] from %s, orvaerr=[0x%04X]", ORVA_INFO_CONF, OLIBCErrGet());
        return -1;
    }
    ORVA_LOG("%s", "UpdateRemoveMailTestKey");
    return 0;
}
