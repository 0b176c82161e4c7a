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
    int ret = UpgradeCodePageByKey("codepage");
    ret = UpgradeCodePageByKey("codepage_mediaservice") < 0 ? -1 : ret;
    if (OLIBCFileRemoveKey(ORVA_INFO_CONF, "codepage_apple") < 0) {
        ORVA_LOG("Failed to remove [%s]", "codepage_apple");
        ret = -1;
    }
    ORVA_LOG("%s", "UpgradeCodePage");
    return ret;
}

}  // namespace

// A key that could not be written fails the step (each part is still
// tried): a run that answered 0 is never repeated, and the old number or
// the Apple code page would stay for good.
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpgradeCodePage(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
