#include <stdio.h>
#include <unistd.h>

#include "orva/file.h"
#include "worklist_internal.h"

int addShareWorkingState(const OLIBSZLIST *pslShares, const char *szState)
{
    if (pslShares == nullptr || szState == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    if (pslShares->nItem == 0) {
        return 0;
    }
    char szPid[16];
    snprintf(szPid, sizeof(szPid), "%d", static_cast<int>(getpid()));
    int i = 0;
    const int ret = WorkListSectionWalk(
        pslShares, pslShares->nItem,
        [&](const char *szShare, int cEntries, OLIBSZHASH **ppshSection) {
            // Rewritten, such an entry would move every entry after it (ours
            // too) into a section of its own: registered, yet never found.
            if (!WorkListEntriesReadBack(*ppshSection)) {
                BKP_LOG(BKP_LOG_GENERAL, "Section %s holds an entry that cannot be rewritten.", szShare);
                return -1;
            }
            if (OLIBCSzHashSetValue(ppshSection, szPid, szState) < 0) {
                BKP_LOG(BKP_LOG_GENERAL, "Set hash failed. key=[%s], value=[%s]", szPid, szState);
                return -1;
            }
            int rc = 0;
            if (cEntries == 0) {
                rc = OLIBCFileAddSection(ORVA_BKP_WORKING_LIST, szShare, *ppshSection, WORKLIST_ENTRY_FORMAT);
            }
            // A header without entries is found by the append, which then
            // writes nothing: such a section is rewritten in place.
            if (rc == 0) {
                rc = OLIBCFileSetSection(ORVA_BKP_WORKING_LIST, szShare, szShare, *ppshSection,
                                         WORKLIST_ENTRY_FORMAT);
            }
            if (rc < 1) {
                BKP_LOG(BKP_LOG_GENERAL, "Add %s section failed.", szShare);
                return -1;
            }
            return 0;
        },
        &i, ORVA_SRC, __LINE__);
    if (ret != 0) {
        // Half a registration would keep a restore waiting on this process
        // although the caller was told it is not registered.
        WorkListRemoveLocked(pslShares, i < pslShares->nItem ? i + 1 : i);
    }
    return ret;
}
