#include <limits.h>
#include <stdlib.h>

#include "ftputil_internal.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVAFTPTimeoutGet(void)
{
    char szValue[16] = "";
    // An unreadable key (also one too long for its field) counts as absent.
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "ftptimeout", szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0 ||
        szValue[0] == '\0') {
        return ORVA_FTP_TIMEOUT_DEFAULT;
    }
    // Decided on the whole number read: a huge one must not wrap into range.
    const long timeout = strtol(szValue, nullptr, 10);
    if (timeout < 1 || timeout > 7200) {
        ORVA_LOG("FTP timeout setting %d is out of range, set it to default value to run ftpd.",
                 static_cast<int>(timeout > INT_MAX ? INT_MAX : (timeout < INT_MIN ? INT_MIN : timeout)));
        return ORVA_FTP_TIMEOUT_DEFAULT;
    }
    return static_cast<int>(timeout);
}
