/*
 * Builds a linked list of volume groups from one vgs listing. Each non-blank line is parsed into a
 * fresh record, which two further vgs runs complete with its physical and logical volumes. The
 * parse has to come first, because it fills the szPath that both later runs pass as an argument.
 * The result is the number of groups, 0 when RAID is unsupported, or -1 with no list handed out.
 */
#include <stdlib.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmVgSbEnum(LVM_VG_SB_LIST **ppList)
{
    if (ppList == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    *ppList = nullptr;
    if (!ORVALvmSupportRaid()) {
        return 0;
    }
    const char *rgszArgv[] = {"/sbin/vgs", "--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size",
                              "--separator", "|", "--unit", "b", nullptr};
    char szCmd[512];
    LvmICommandText(rgszArgv, szCmd, sizeof(szCmd));
    char *szOut = nullptr;
    if (LvmIListingOutput(rgszArgv, &szOut) != 0) {
        ORVA_LOG("Failed to do '%s'", szCmd);
        return -1;
    }
    auto freeOut = orva::ScopeExit([&] { free(szOut); });

    LVM_VG_SB_LIST *pList = nullptr;
    int cGroups = 0;
    const char *pch = szOut;
    const char *pchLine;
    size_t cchLine;
    while (LvmINextLine(&pch, &pchLine, &cchLine)) {
        if (LvmITrim(std::string_view(pchLine, cchLine)).empty()) {
            continue;
        }
        LVM_VG_SB *pVgSb = ORVALvmVgSbAlloc();
        LVM_VG_SB_LIST *pNode =
            pVgSb != nullptr ? static_cast<LVM_VG_SB_LIST *>(calloc(1, sizeof(LVM_VG_SB_LIST))) : nullptr;
        // A null pNode stands for either failed allocation, so pVgSb may be null here too.
        if (pNode == nullptr) {
            ORVA_LOG("Failed to calloc for '%.*s', errno=%m", static_cast<int>(cchLine), pchLine);
            ORVALvmVgSbFree(pVgSb);
            ORVALvmVgSbListFree(pList);
            return -1;
        }
        // An unparsable line is only dropped, whereas a group without physical volumes further
        // down fails the whole call.
        if (LvmIVgSbLineParse(pchLine, cchLine, pVgSb) != 0) {
            ORVALvmVgSbFree(pVgSb);
            free(pNode);
            continue;
        }
        LvmIVgSbEnumPv(pVgSb);
        LvmIVgSbEnumLv(pVgSb);
        cGroups++;
        if (pVgSb->pslPVList->nItem == 0) {
            const char *rgszPvArgv[] = {"/sbin/vgs", "--noheading", "-o", "pv_name", pVgSb->szPath, nullptr};
            LvmICommandText(rgszPvArgv, szCmd, sizeof(szCmd));
            ORVA_LOG("Failed to get pv by doing '%s'", szCmd);
            ORVALvmVgSbFree(pVgSb);
            free(pNode);
            ORVALvmVgSbListFree(pList);
            return -1;
        }
        pNode->pVgSb = pVgSb;
        // Nodes are prepended, so groups a, b, c in the listing end up as c, b, a.
        pNode->pNext = pList;
        pList = pNode;
    }
    *ppList = pList;
    return cGroups;
}
