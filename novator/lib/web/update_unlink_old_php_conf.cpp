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

// Whether szFile holds a value for szKey, trimmed. A value too long to read
// counts as held.
bool Holds(const char *szFile, const char *szKey)
{
    char szValue[4096] = "";
    const int cch = OLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof(szValue), 0);
    if (cch < 0 && OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE) {
        return true;
    }
    return cch > 0 && OLIBCStrTrimSpace(szValue, nullptr) > 0;
}

// A value the old file holds that the user settings do not: its copy failed
// in this run or an earlier one.
const char *NotCopied()
{
    for (const char *szKey : {UPDT_PHP_BASEDIR_KEY, "safe_mode_exec_dir"}) {
        if (Holds(UPDT_PHP_INI, szKey) && !Holds(ORVA_SERVICE_PHP_USER_SETTING, szKey)) {
            return szKey;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int UpdateUnlinkOldPHPConf(void)
{
    int ret = 0;
    // Deleting the old file commits the copies of its folder restriction and
    // program folder into the user settings: while they miss one (a run
    // whose copy failed), the file stays for a later run to copy from, since
    // an empty restriction lifts it and a missing program folder is reset.
    if (const char *szKey = NotCopied(); szKey != nullptr) {
        ORVA_LOG("Keep /usr/orva/etc/php.ini: its %s is not yet in %s", szKey, ORVA_SERVICE_PHP_USER_SETTING);
        ret = -1;
    } else if (unlink(UPDT_PHP_INI) != 0 && errno != ENOENT) {
        ORVA_LOG("Failed to remove /usr/orva/etc/php.ini, errno=(%m)");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateUnlinkOldPHPConf", ret);
    return ret;
}
