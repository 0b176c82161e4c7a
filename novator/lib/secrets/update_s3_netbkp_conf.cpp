#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/bkpconf.h"
#include "orva/errcheck.h"
#include "secrets_internal.h"

extern "C" int UpdateS3NetbkpConf(void)
{
    void **ppJobs = nullptr;
    const int count = ORVABackupConfGetAll(&ppJobs, ORVA_BKP_TYPE_S3);
    if (count < 0) {
        ORVA_LOG("ORVABackupConfGetAll() failed!!\n");
        return -1;
    }
    int ret = 0;
    for (int i = 0; i < count; ++i) {
        ORVANETBKPS3CONF *pJob = static_cast<ORVANETBKPS3CONF *>(ppJobs[i]);
        if (pJob == nullptr || pJob->szSecretKey == nullptr || pJob->szSecretKey[0] == '\0') {
            continue;
        }
        char *szNew = nullptr;
        char *szCopy = nullptr;
        if (UpdateEncryptPassCode(pJob->szSecretKey, static_cast<int>(strlen(pJob->szSecretKey)), &szNew) < 0 ||
            (szCopy = strdup(szNew)) == nullptr) {
            ret = -1;
            continue;
        }
        explicit_bzero(pJob->szSecretKey, strlen(pJob->szSecretKey));
        free(pJob->szSecretKey);
        pJob->szSecretKey = szCopy;
        if (ORVANetBkpS3ConfSetOne(pJob->szName, pJob) < 0) {
            ORVA_LOG("ORVANetBkpS3ConfSetOne() failed!!\n");
            ret = -1;
        }
    }
    if (ppJobs != nullptr) {
        ORVABackupConfFreeAll(ppJobs, count, ORVA_BKP_TYPE_S3);
    }
    ORVA_LOG("%s, err: %d", "UpdateS3NetbkpConf", ret);
    return ret;
}
