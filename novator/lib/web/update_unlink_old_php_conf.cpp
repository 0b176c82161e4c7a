#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"
#include "orva/string.h"

namespace {

// The folder restriction in szFile, trimmed: whether it holds one. A value
// too long to read counts as held.
bool HoldsBaseDir(const char *szFile)
{
    char szValue[4096] = "";
    const int cch = OLIBCFileGetKeyValue(szFile, UPDT_PHP_BASEDIR_KEY, szValue, sizeof(szValue), 0);
    if (cch < 0 && OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE) {
        return true;
    }
    return cch > 0 && OLIBCStrTrimSpace(szValue, nullptr) > 0;
}

}  // namespace

extern "C" int UpdateUnlinkOldPHPConf(void)
{
    int ret = 0;
    // Deleting the old file commits the copy of its folder restriction into
    // the user settings: while they hold none (a run whose copy failed),
    // the file stays for a later run to copy from, since an empty value
    // lifts the restriction.
    if (HoldsBaseDir(UPDT_PHP_INI) && !HoldsBaseDir(ORVA_SERVICE_PHP_USER_SETTING)) {
        ORVA_LOG("Keep /usr/orva/etc/php.ini: its open_basedir is not yet in %s", ORVA_SERVICE_PHP_USER_SETTING);
        ret = -1;
    } else if (unlink(UPDT_PHP_INI) != 0 && errno != ENOENT) {
        ORVA_LOG("Failed to remove /usr/orva/etc/php.ini, errno=(%m)");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateUnlinkOldPHPConf", ret);
    return ret;
}
