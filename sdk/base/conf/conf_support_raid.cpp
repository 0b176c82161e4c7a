/*
 * Runs an external program to read "supportraid" from the default settings and answers 1 when its
 * output begins with "yes" in any letter case. A failed run answers 0.
 */
#include <stdlib.h>
#include <strings.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

extern "C" int OLIBCINFOSupportRaid(void)
{
    // Serves the log message; the run itself takes rgszArgv.
    static const char szCmd[] = "/bin/get_key_value /etc.defaults/orvainfo.conf supportraid";
    // Arrays rather than literals, since argv holds pointers to non-const char.
    char szProg[] = "/bin/get_key_value";
    char szFile[] = ORVA_INFO_CONF_DEFAULTS;
    char szKey[] = "supportraid";
    char *rgszArgv[] = {szProg, szFile, szKey, nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    if (OLIBCProcExecIO(szProg, rgszArgv, &io) < 0) {
        ORVA_LOG("Failed to popen cmd = '%s', errno=%m", szCmd);
        return 0;
    }
    // The first line, at most 7 characters of it, decides.
    int ret = strncasecmp(szOut, "yes", 3) == 0 ? 1 : 0;
    free(szOut);
    return ret;
}
