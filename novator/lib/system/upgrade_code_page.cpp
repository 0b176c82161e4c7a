#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "system_internal.h"

extern "C" int UpgradeCodePage(void)
{
    UpgradeCodePageByKey("codepage");
    UpgradeCodePageByKey("codepage_mediaservice");
    OLIBCFileRemoveKey(ORVA_INFO_CONF, "codepage_apple");
    ORVA_LOG("%s", "UpgradeCodePage");
    return 0;
}
