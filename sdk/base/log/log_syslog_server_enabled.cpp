/*
 * Gives 1 only if server_enable is exactly "yes"; a failed lookup or another spelling, such as
 * "YES", gives 0.
 */
#include <string.h>

#include "orva/file.h"
#include "orva/log.h"

extern "C" int ORVALogSyslogServerEnabled(void)
{
    char szValue[16];
    return OLIBCFileGetKeyValue(ORVA_LOG_SYSLOG_CONF, "server_enable", szValue, sizeof(szValue),
                                OLIB_FILE_KEY_FIRST) > 0 &&
                   strcmp(szValue, "yes") == 0
               ? 1
               : 0;
}
