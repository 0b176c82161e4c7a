/*
 * Reads the section of one share after another from the working list and hands each to the
 * callback, until the shares run out or a result other than 0 comes back. It takes no lock itself.
 */
#include "orva/file.h"
#include "worklist_internal.h"

int WorkListSectionWalk(const OLIBSZLIST *pslShares, int nShares, const WorkListSectionFn &onSection, int *piStop,
                        const char *szSrc, int line)
{
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(WORKLIST_HASH_SIZE);
    if (pshSection == nullptr) {
        BkpILog(0, BKP_LOG_GENERAL, "%s:%d Out of memory!!", szSrc, line);
        return -1;
    }
    int ret = 0;
    int i = 0;
    // Both limits apply, so a count beyond the end of the list is harmless.
    for (; i < nShares && i < pslShares->nItem; i++) {
        const char *szShare = WorkListShare(pslShares, i);
        if (szShare == nullptr) {
            continue;
        }
        // Without the reset, entries of the previous share would show up in this one's section.
        OLIBCSzHashReset(pshSection);
        int cEntries = OLIBCFileGetSection(ORVA_BKP_WORKING_LIST, szShare, &pshSection);
        if (cEntries < 0) {
            BkpILog(0, BKP_LOG_GENERAL, "%s:%d OLIBCFileGetSection() failed. [%s]", szSrc, line, szShare);
            ret = -1;
            break;
        }
        ret = onSection(szShare, cEntries, &pshSection);
        if (ret != 0) {
            // Leaving by break keeps i at the share that stopped the walk; addShareWorkingState
            // undoes its work up to and including that index.
            break;
        }
    }
    OLIBCSzHashFree(pshSection);
    if (piStop != nullptr) {
        *piStop = i;
    }
    return ret;
}
