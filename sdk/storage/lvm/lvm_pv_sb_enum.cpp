/*
 * Lists the physical volumes known to LVM as a linked list of records and returns how many were
 * stored. The list is built locally and handed over only at the end, so on failure the caller's
 * pointer stays null. The caller releases it with ORVALvmPvSbListFree.
 */
#include <stdlib.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmPvSbEnum(LVM_PV_SB_LIST **ppList)
{
    if (ppList == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    *ppList = nullptr;
    const char *rgszArgv[] = {"/sbin/pvs", "--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count",
                              "--separator", "|", nullptr};
    char *szOut = nullptr;
    if (LvmIListingOrLog(rgszArgv, &szOut, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    auto freeOut = orva::ScopeExit([&] { free(szOut); });

    LVM_PV_SB_LIST *pList = nullptr;
    int cPvs = 0;
    const char *pch = szOut;
    const char *pchLine;
    size_t cchLine;
    while (LvmINextLine(&pch, &pchLine, &cchLine)) {
        LVM_PV_SB *pPvSb = static_cast<LVM_PV_SB *>(calloc(1, sizeof(LVM_PV_SB)));
        if (pPvSb == nullptr) {
            ORVA_LOG("Failed to calloc, errno=%m");
            ORVALvmPvSbListFree(pList);
            return -1;
        }
        // A line that does not parse is dropped and not counted; the rest of the listing is still
        // read.
        if (LvmIPvLineParse(pchLine, cchLine, pPvSb) != 0) {
            free(pPvSb);
            continue;
        }
        // Records go in at the head, so the list runs in reverse order of the listing.
        if (ORVALvmPvSbListPush(&pList, pPvSb) != 0) {
            ORVA_LOG("Failed to calloc, errno=%m");
            // The failed push did not take the record, so freeing the list alone would leak it.
            free(pPvSb);
            ORVALvmPvSbListFree(pList);
            return -1;
        }
        cPvs++;
    }
    *ppList = pList;
    return cPvs;
}
