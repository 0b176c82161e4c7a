#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "secrets_internal.h"

extern "C" int UpdateNetBkp(void)
{
    UpdateNetbkpConf();
    UpdateS3NetbkpConf();
    UpdateMySQLPass();
    UpdateRsyncSecrets();
    ORVA_LOG("%s", "UpdateNetBkp");
    return 0;
}
