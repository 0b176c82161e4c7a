/*
 * Carries safe_mode_exec_dir from UPDT_PHP_INI into the PHP user settings. If the ini yields no
 * value, one already in the user settings stays, and only without it is /usr/orva/bin written. A
 * failed write gives -1, whereas a failed read only leads to the fallback.
 */
#include <stdio.h>
#include <syslog.h>

#include "lib_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

extern "C" int UpdatePHPUserSettingSafeModeExecDir(void)
{
    const char szKey[] = "safe_mode_exec_dir";
    int ret = 0;
    char szValue[4096];
    if (OLIBCFileGetKeyValue(UPDT_PHP_INI, szKey, szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szKey=[%s], orvaerr=[0x%04X %s:%d]", szKey, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        // The old file goes away later in the same run: a value copied from
        // it before is kept, not reset.
        char szUser[4096];
        const int cch = OLIBCFileGetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, szKey, szUser, sizeof(szUser), 0);
        // ORVA_ERR_BUFFER_SIZE means a value is there but too long for szUser, so it counts as
        // set. An empty value or another error goes on to the default.
        if (cch > 0 || (cch < 0 && OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE)) {
            ORVA_LOG("%s, err: %d", "UpdatePHPUserSettingSafeModeExecDir", ret);
            return ret;
        }
        snprintf(szValue, sizeof(szValue), "%s", "/usr/orva/bin");
    }
    if (OLIBCFileSetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, szKey, szValue, "%s = %s\n") < 0) {
        ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X %s:%d]", szKey, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdatePHPUserSettingSafeModeExecDir", ret);
    return ret;
}
