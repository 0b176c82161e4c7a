#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/bkpconf.h"
#include "orva/errcheck.h"
#include "secrets_internal.h"

extern "C" int UpdateNetbkpConf(void)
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
        if (pJob == nullptr || pJob->szPass2 == nullptr || pJob->szPass2[0] == '\0') {
            continue;
        }
        char *szNew = nullptr;
        char *szCopy = nullptr;
        if (UpdateEncryptPassCode(pJob->szPass2, static_cast<int>(strlen(pJob->szPass2)), &szNew) < 0 ||
            (szCopy = strdup(szNew)) == nullptr) {
            ret = -1;
            continue;
        }
        explicit_bzero(pJob->szPass2, strlen(pJob->szPass2));
        free(pJob->szPass2);
        pJob->szPass2 = szCopy;
        if (ORVANetBkpConfSetOne(pJob->szName, pJob) < 0) {
            ORVA_LOG("ORVANetBkpConfSetOne() failed!!\n");
            ret = -1;
        }
    }
    if (ppJobs != nullptr) {
        ORVABackupConfFreeAll(ppJobs, count, ORVA_BKP_TYPE_NET);
    }
    ORVA_LOG("%s, err: %d", "UpdateNetbkpConf", ret);
    return ret;
}
