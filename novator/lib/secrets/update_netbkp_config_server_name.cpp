#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/bkpconf.h"
#include "orva/errcheck.h"

// A server name that only repeats the address (with or without the old
// leading "*") is no name: the job then shows its address alone.
extern "C" int UpdateNetbkpConfigServerName(void)
{
    void **ppJobs = nullptr;
    const int count = ORVABackupConfGetAll(&ppJobs, ORVA_BKP_TYPE_NET);
    if (count < 0) {
        ORVA_LOG("ORVABackupConfGetAll() failed!!\n");
        return -1;
    }
    int ret = 0;
    for (int i = 0; i < count; ++i) {
        ORVANETBKPCONF *pJob = static_cast<ORVANETBKPCONF *>(ppJobs[i]);
        if (pJob == nullptr) {
            continue;
        }
        const char *szServer = pJob->szServer != nullptr ? pJob->szServer : "";
        const char *szIP = pJob->szServerIP != nullptr ? pJob->szServerIP : "";
        if (*szServer == '*') {
            ++szServer;
        }
        char *szName = strdup(strcmp(szServer, szIP) == 0 ? "" : szServer);
        char *szAddr = strdup(szIP);
        if (szName == nullptr || szAddr == nullptr) {
            free(szName);
            free(szAddr);
            ret = -1;
            continue;
        }
        free(pJob->szServer);
        free(pJob->szServerIP);
        pJob->szServer = szName;
        pJob->szServerIP = szAddr;
        if (ORVANetBkpConfSetOne(pJob->szName, pJob) < 0) {
            ORVA_LOG("ORVANetBkpConfSetOne() failed!!\n");
            ret = -1;
        }
    }
    if (ppJobs != nullptr) {
        ORVABackupConfFreeAll(ppJobs, count, ORVA_BKP_TYPE_NET);
    }
    ORVA_LOG("%s, retVal: %d", "UpdateNetbkpConfigServerName", ret);
    return ret;
}
