/*
 * Releases an S3 backup job record and its strings, ignoring null; the secret key goes through
 * BkpIWipeFree.
 */
#include <stdlib.h>

#include "bkpconf_internal.h"

extern "C" void ORVANetBkpS3ConfFree(ORVANETBKPS3CONF *p)
{
    if (p == nullptr) {
        return;
    }
    free(p->szName);
    free(p->szAccessKey);
    BkpIWipeFree(p->szSecretKey);
    free(p->szLastTime);
    free(p->szBucket);
    free(p->szFolders);
    free(p->szApps);
    free(p->szDestDir);
    free(p->szTaskId);
    free(p);
}
