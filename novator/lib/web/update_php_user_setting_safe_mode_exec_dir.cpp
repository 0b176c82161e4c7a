#include <stdio.h>
#include <syslog.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

extern "C" int UpdatePHPUserSettingSafeModeExecDir(void)
{
    const char szKey[] = "safe_mode_exec_dir";
    char szUser[4096];
    const int cchUser = OLIBCFileGetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, szKey, szUser, sizeof(szUser), 0);
    const bool fHeld = cchUser > 0 || (cchUser < 0 && OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE);
    int ret = 0;
    char szValue[4096];
    if (OLIBCFileGetKeyValue(UPDT_PHP_INI, szKey, szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szKey=[%s], orvaerr=[0x%04X %s:%d]", szKey, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        // The old file goes away later in the same run: a value copied from
        // it before is kept, not reset.
        if (fHeld) {
            ORVA_LOG("%s, err: %d", "UpdatePHPUserSettingSafeModeExecDir", ret);
            return ret;
        }
        snprintf(szValue, sizeof(szValue), "%s", "/usr/orva/bin");
    }
    // A line that is there keeps its key as it stood, blank before "="
    // included: another blank each run would widen it.
    if (OLIBCFileSetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, szKey, szValue, fHeld ? "%s= %s\n" : "%s = %s\n") < 0) {
        ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X %s:%d]", szKey, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdatePHPUserSettingSafeModeExecDir", ret);
    return ret;
}
