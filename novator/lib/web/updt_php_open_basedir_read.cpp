#include <syslog.h>

#include "web_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"
#include "orva/string.h"

int UPDTIPhpOpenBasedirRead(char *szValue, int cbValue)
{
    // PHP takes the last line of a key: that is the value to keep.
    if (OLIBCFileGetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, UPDT_PHP_BASEDIR_KEY, szValue, cbValue,
                             OLIB_FILE_KEY_LAST) <= 0) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X %s:%d]",
                 ORVA_SERVICE_PHP_USER_SETTING, UPDT_PHP_BASEDIR_KEY, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    return OLIBCStrTrimSpace(szValue, nullptr);
}
