/*
 * Builds a local backup job record from the job's name and the hash of its stored keys, using
 * defaults for missing keys. The host text is made first because the default task id is built from
 * it. The string members are then filled without checking one by one, and a single test at the end
 * catches a failed copy. A null result means failure; otherwise the caller releases the record
 * with ORVALocalBkpConfFree.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"

extern "C" ORVALOCALBKPCONF *ORVALocalBkpConfAlloc(const char *szName, const OLIBSZHASH *pshHash)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && szName[0] != '\0' && pshHash != nullptr, nullptr);
    char szHostMac[ORVA_BKP_HOSTMAC_SIZE] = "";
    if (ORVABkpCreateHostMac(szHostMac, sizeof(szHostMac)) != 0) {
        BKP_LOG(BKP_LOG_LOCAL, "ORVABkpCreateHostMac() failed.");
        return nullptr;
    }
    ORVALOCALBKPCONF *p = static_cast<ORVALOCALBKPCONF *>(calloc(1, sizeof(ORVALOCALBKPCONF)));
    if (p == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    p->szName = strdup(szName);
    p->szDestId = BkpIDupValue(pshHash, "dest_id", "");
    p->szDestShare = BkpIDupValue(pshHash, "dest_share", "");
    p->szFolders = BkpIDupValue(pshHash, "bkp_folders", "");
    p->szApps = BkpIDupValue(pshHash, "bkp_apps", "");
    p->szLastTime = BkpIDupValue(pshHash, "last_bkp_time", "");
    p->szLastResult = BkpIDupValue(pshHash, "last_bkp_result", "");
    p->maxConfVersion = BkpIIntValue(pshHash, "maxConfVersion", 1);
    p->incrBkp = BkpIIntValue(pshHash, "incrbkp", 0);
    p->metadataBkp = BkpIIntValue(pshHash, "metadatabkp", 1);
    p->eaBkp = BkpIIntValue(pshHash, "orvaeabkp", 1);
    // Stays -1 when dest_type is missing or matches no table name; ORVALocalBkpConfSetOne writes
    // such a value as "".
    p->destType = -1;
    const char *szType = OLIBCSzHashGetValue(pshHash, "dest_type");
    // The matching index becomes the type, so "usb" gives 1. The bound 5 is the length of the
    // table.
    for (int i = 0; szType != nullptr && i < 5; i++) {
        if (strcmp(szType, g_rgszLocalBkpDestType[i]) == 0) {
            p->destType = i;
        }
    }
    char szTaskId[81];
    // Default task id: a host text of "abc" gives "abc_0".
    snprintf(szTaskId, sizeof(szTaskId), "%s_%d", szHostMac, 0);
    p->szTaskId = BkpIDupValue(pshHash, "task_id", szTaskId);
    p->szDestDir = BkpIDupValue(pshHash, "dest_directory", "LocalBackup");
    if (p->szName == nullptr || p->szDestId == nullptr || p->szDestShare == nullptr || p->szFolders == nullptr ||
        p->szApps == nullptr || p->szLastTime == nullptr || p->szLastResult == nullptr || p->szTaskId == nullptr ||
        p->szDestDir == nullptr) {
        // The record may be only partly filled here, which works because free() ignores null
        // members.
        ORVALocalBkpConfFree(p);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return p;
}
