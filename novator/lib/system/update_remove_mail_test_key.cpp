#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "system_internal.h"

namespace {

int Change(void *)
{
    if (OLIBCFileRemoveKey(ORVA_INFO_CONF, "eventtest") < 1) {
        ORVA_LOG("Fail to remove key [eventtest] from %s, orvaerr=[0x%04X]", ORVA_INFO_CONF, OLIBCErrGet());
        return -1;
    }
    ORVA_LOG("%s", "UpdateRemoveMailTestKey");
    return 0;
}

}  // namespace

// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateRemoveMailTestKey(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
