#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

namespace {

// The old switch as the PHP value: szYes when it is exactly "yes", szMissing
// when it cannot be read.
const char *Switch(const char *szKey, const char *szYes, const char *szNo, const char *szMissing)
{
    char szValue[4096] = "";
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X]", ORVA_INFO_CONF, szKey,
                 OLIBCErrGet());
        return szMissing;
    }
    return strcmp(szValue, "yes") == 0 ? szYes : szNo;
}

bool Set(const char *szKey, const char *szValue)
{
    if (OLIBCFileSetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, szKey, szValue, "%s= %s\n") < 0) {
        ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X]", szKey, OLIBCErrGet());
        return false;
    }
    return true;
}

// The folder restriction of the system's PHP settings.
bool SetBaseDir()
{
    char szValue[4096] = "";
    if (OLIBCFileGetKeyValue(UPDT_PHP_INI, UPDT_PHP_BASEDIR_KEY, szValue, sizeof(szValue), 0) > 0) {
        return Set(UPDT_PHP_BASEDIR_KEY, szValue);
    }
    ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X]", UPDT_PHP_INI,
             UPDT_PHP_BASEDIR_KEY, OLIBCErrGet());
    // The old file goes away later in the same run: a run after it must
    // not wipe the folder restriction copied before (an empty value
    // lifts it).
    char szUser[4096];
    const int cch = OLIBCFileGetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, UPDT_PHP_BASEDIR_KEY, szUser, sizeof(szUser),
                                         0);
    const bool fHeld = cch > 0 || (cch < 0 && OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE);
    return fHeld || Set(UPDT_PHP_BASEDIR_KEY, "");
}

}  // namespace

extern "C" int UpgradePHPUserSetting(void)
{
    int ret = 0;
    if (system("/bin/mkdir -p /usr/orva/etc/php/ > /dev/null 2>&1") != 0) {
        ORVA_LOG("mkdir fail for path /usr/orva/etc/php/");
        ret = -1;
    }
    // Each key only after the one before it was written: a run after a
    // failed write adds the rest in the same order, and the file ends as
    // a whole run leaves it.
    if (!Set("register_globals", Switch("phpregisterglobal", "On", "Off", "Off")) ||
        !Set("apc.enabled", Switch("php_cache_enabled", "1", "0", "1")) || !SetBaseDir()) {
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpgradePHPUserSetting", ret);
    return ret;
}
