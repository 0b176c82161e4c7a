/*
 * Builds an S3 backup job record from the job's name and the hash of its stored keys, using
 * defaults for missing keys. The host text is made first, as the default task id and destination
 * directory come from it. The string members are then copied, and one check at the end catches any
 * that failed. The caller releases the result with ORVANetBkpS3ConfFree; null means failure.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"

extern "C" ORVANETBKPS3CONF *ORVANetBkpS3ConfAlloc(const char *szName, const OLIBSZHASH *pshHash)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && szName[0] != '\0' && pshHash != nullptr, nullptr);
    char szHostMac[ORVA_BKP_HOSTMAC_SIZE] = "";
    if (ORVABkpCreateHostMac(szHostMac, sizeof(szHostMac)) != 0) {
        BKP_LOG(BKP_LOG_S3, "ORVABkpCreateHostMac() failed.");
        return nullptr;
    }
    ORVANETBKPS3CONF *p = static_cast<ORVANETBKPS3CONF *>(calloc(1, sizeof(ORVANETBKPS3CONF)));
    if (p == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    p->szName = strdup(szName);
    p->szLastTime = BkpIDupValue(pshHash, "last_bkp_time", "");
    p->szFolders = BkpIDupValue(pshHash, "bkp_folders", "");
    p->szApps = BkpIDupValue(pshHash, "bkp_apps", "");
    p->szAccessKey = BkpIDupValue(pshHash, "accesskey", "");
    // Kept exactly as stored, with no decoding here, so that ORVANetBkpS3ConfSetOne can write it
    // back unchanged.
    p->szSecretKey = BkpIDupValue(pshHash, "secretkey", "");
    p->szBucket = BkpIDupValue(pshHash, "bucket_name", "");
    p->maxConfVersion = BkpIIntValue(pshHash, "maxConfVersion", 1);
    p->rrs = BkpIIntValue(pshHash, "RRS", 0);
    // The default -1 keeps a job without a stored status apart from one whose status is 0.
    p->lastStatus = BkpIIntValue(pshHash, "last_bkp_status", -1);
    p->ssh = BkpIIntValue(pshHash, "ssh", 0);
    p->incrBkp = BkpIIntValue(pshHash, "incrbkp", 0);
    p->metadataBkp = BkpIIntValue(pshHash, "metadatabkp", 1);
    p->eaBkp = BkpIIntValue(pshHash, "orvaeabkp", 1);
    char szTaskId[81];
    // For a host text of "abc" the default task id is "abc_0" and the default directory is "abc".
    snprintf(szTaskId, sizeof(szTaskId), "%s_%d", szHostMac, 0);
    p->szTaskId = BkpIDupValue(pshHash, "task_id", szTaskId);
    p->szDestDir = BkpIDupValue(pshHash, "dest_directory", szHostMac);
    if (p->szName == nullptr || p->szLastTime == nullptr || p->szFolders == nullptr || p->szApps == nullptr ||
        p->szAccessKey == nullptr || p->szSecretKey == nullptr || p->szBucket == nullptr || p->szTaskId == nullptr ||
        p->szDestDir == nullptr) {
        // Copies that succeeded are released with the record, and the null ones are ignored by
        // free().
        ORVANetBkpS3ConfFree(p);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return p;
}
