#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "orva/file.h"
#include "orva/proc.h"
#include "worklist_internal.h"

namespace {

// 1 when a share holds a live process in szBusy, 0 when none, -1 on failure.
int AnyBusy(const OLIBSZLIST *pslShares, const char *szBusy)
{
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(WORKLIST_HASH_SIZE);
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    if (pshSection == nullptr || pslKeys == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
        OLIBCSzHashFree(pshSection);
        OLIBCSzListFree(pslKeys);
        return -1;
    }
    int ret = 0;
    for (int i = 0; i < pslShares->nItem && ret == 0; i++) {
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
        OLIBCSzListReset(pslKeys);
        if (OLIBCSzHashEnumKey(pshSection, &pslKeys) < 1) {
            BKP_LOG(BKP_LOG_GENERAL, "OLIBCSzHashEnumKey() failed.");
            ret = -1;
            break;
        }
        for (int k = 0; k < pslKeys->nItem; k++) {
            const char *szKey = pslKeys->item[k];
            const char *szValue = OLIBCSzHashGetValue(pshSection, szKey);
            if (szValue == nullptr || strcmp(szValue, szBusy) != 0) {
                continue;
            }
            pid_t pid = WorkListKeyPid(szKey);
            if (pid > 0 && OLIBCProcIsAlive(pid) == 1) {
                ret = 1;
                break;
            }
        }
    }
    OLIBCSzHashFree(pshSection);
    OLIBCSzListFree(pslKeys);
    return ret;
}

}  // namespace

int checkShareWorkingState(const OLIBSZLIST *pslShares, const char *szState, const char *szBusy)
{
    if (pslShares == nullptr || szState == nullptr || szBusy == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    return WorkListUnderLock("Open file failed. [%s]", [&] {
        int ret = AnyBusy(pslShares, szBusy);
        if (ret == 0 && addShareWorkingState(pslShares, szState) != 0) {
            ret = -1;
        }
        return ret;
    });
}
