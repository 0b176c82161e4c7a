#include <stdio.h>
#include <unistd.h>

#include "orva/file.h"
#include "orva/proc.h"
#include "worklist_internal.h"

int WorkListRemoveLocked(const OLIBSZLIST *pslShares, int nShares)
{
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(WORKLIST_HASH_SIZE);
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    if (pshSection == nullptr || pslKeys == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
        OLIBCSzHashFree(pshSection);
        OLIBCSzListFree(pslKeys);
        return -1;
    }
    char szPid[16];
    snprintf(szPid, sizeof(szPid), "%d", static_cast<int>(getpid()));
    int ret = 0;
    for (int i = 0; i < nShares && i < pslShares->nItem; i++) {
        const char *szShare = WorkListShare(pslShares, i);
        if (szShare == nullptr) {
            continue;
        }
        OLIBCSzHashReset(pshSection);
        int cEntries = OLIBCFileGetSection(ORVA_BKP_WORKING_LIST, szShare, &pshSection);
        if (cEntries < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "OLIBCFileGetSection() failed. [%s]", szShare);
            ret = -1;
            break;
        }
        if (cEntries == 0) {
            continue;
        }
        bool fChanged = OLIBCSzHashRemoveKey(pshSection, szPid) != nullptr;
        OLIBCSzListReset(pslKeys);
        if (OLIBCSzHashEnumKey(pshSection, &pslKeys) < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
            ret = -1;
            break;
        }
        for (int k = 0; k < pslKeys->nItem; k++) {
            pid_t pid = WorkListKeyPid(pslKeys->item[k]);
            if (pid <= 0 || OLIBCProcIsAlive(pid) != 1) {
                OLIBCSzHashRemoveKey(pshSection, pslKeys->item[k]);
                fChanged = true;
            }
        }
        if (pshSection->nUsed == 0) {
            if (OLIBCFileRemoveSection(ORVA_BKP_WORKING_LIST, szShare) < 0) {
                BKP_LOG(BKP_LOG_GENERAL, "Remove %s section failed.", szShare);
                ret = -1;
                break;
            }
        } else if (fChanged && OLIBCFileSetSection(ORVA_BKP_WORKING_LIST, szShare, szShare, pshSection,
                                                   WORKLIST_ENTRY_FORMAT) < 1) {
            BKP_LOG(BKP_LOG_GENERAL, "Modify %s section failed.", szShare);
            ret = -1;
            break;
        }
    }
    OLIBCSzHashFree(pshSection);
    OLIBCSzListFree(pslKeys);
    return ret;
}
