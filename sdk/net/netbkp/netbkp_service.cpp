#include "netbkp_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"

extern "C" int ORVANetBkpService(int action)
{
    const char *szWord = nullptr;
    if (action == ORVA_NETBKP_STOP) {
        szWord = "stop";
    } else if (action == ORVA_NETBKP_START) {
        szWord = "start";
    } else {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A script that cannot run or exits non-zero leaves the service in an
    // unknown state: the service control reports it from this result.
    if (OLIBCProcExec(NETBKP_RSYNCD_SCRIPT, szWord, nullptr, nullptr, nullptr) != 0 ||
        OLIBCProcExec(NETBKP_BKPD_SCRIPT, szWord, nullptr, nullptr, nullptr) != 0) {
        return -1;
    }
    char szValue[16] = {0};
    if (OLIBCFileGetKeyValue(NETBKP_INFO_DEFAULTS, "supportssh", szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    if (strcmp(szValue, "yes") != 0) {
        return 0;
    }
    const char *szSshWord = action == ORVA_NETBKP_STOP ? "restart" : "start";
    return OLIBCProcExec(NETBKP_SSHD_SCRIPT, szSshWord, nullptr, nullptr, nullptr) == 0 ? 0 : -1;
}
