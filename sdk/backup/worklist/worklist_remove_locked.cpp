/*
 * Cleans the sections of the first nShares shares: the caller's own entry goes, and so do those of
 * processes no longer alive. A section left empty is removed from the list file, and one that
 * changed is rewritten. The caller must hold the list's lock, since each section is read, altered
 * in memory and written back.
 */
#include <stdio.h>
#include <unistd.h>

#include "orva/file.h"
#include "orva/proc.h"
#include "worklist_internal.h"

int WorkListRemoveLocked(const OLIBSZLIST *pslShares, int nShares)
{
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    if (pslKeys == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
        return -1;
    }
    char szPid[16];
    snprintf(szPid, sizeof(szPid), "%d", static_cast<int>(getpid()));
    const int ret = WorkListSectionWalk(
        pslShares, nShares,
        [&](const char *szShare, int cEntries, OLIBSZHASH **ppshSection) {
            if (cEntries == 0) {
                return 0;
            }
            OLIBSZHASH *pshSection = *ppshSection;
            // A non-null result means the caller had an entry here, so the section needs writing
            // back.
            bool fChanged = OLIBCSzHashRemoveKey(pshSection, szPid) != nullptr;
            OLIBCSzListReset(pslKeys);
            // Zero keys is a normal result here, as the caller's entry may have been the only one.
            if (OLIBCSzHashEnumKey(pshSection, &pslKeys) < 0) {
                BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
                return -1;
            }
            // The walk goes over the key list, not over the hash, because entries are removed from
            // the hash on the way.
            for (int k = 0; k < pslKeys->nItem; k++) {
                pid_t pid = WorkListKeyPid(pslKeys->item[k]);
                // A key that is not a plain process id, such as "12ab", yields 0 and is dropped
                // like a dead process.
                if (pid <= 0 || OLIBCProcIsAlive(pid) != 1) {
                    OLIBCSzHashRemoveKey(pshSection, pslKeys->item[k]);
                    fChanged = true;
                }
            }
            // This comes before the test for changes: an empty section is removed, never
            // rewritten.
            if (pshSection->nUsed == 0) {
                if (OLIBCFileRemoveSection(ORVA_BKP_WORKING_LIST, szShare) < 0) {
                    BKP_LOG(BKP_LOG_GENERAL, "Remove %s section failed.", szShare);
                    return -1;
                }
            } else if (fChanged && OLIBCFileSetSection(ORVA_BKP_WORKING_LIST, szShare, szShare, pshSection,
                                                       WORKLIST_ENTRY_FORMAT) < 1) {
                BKP_LOG(BKP_LOG_GENERAL, "Modify %s section failed.", szShare);
                // The walk stops here; sections of earlier shares stay as already written.
                return -1;
            }
            return 0;
        },
        nullptr, ORVA_SRC, __LINE__);
    OLIBCSzListFree(pslKeys);
    return ret;
}
