/*
 * Attaches to a volume group the logical volumes that vgs reports for its szPath, one record per
 * usable line. Nothing is returned: a failed listing or allocation just leaves the list shorter,
 * and a line that can't be parsed is skipped.
 */
#include <stdio.h>
#include <stdlib.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

// Fills a record from the name, UUID and size fields. The path is the group path plus the name, so
// "/dev/vg1" and "lv0" give "/dev/vg1/lv0".
int LvmILvLineParse(const char *szLine, size_t cchLine, const char *szVGPath, ORVALVINFO *pLv)
{
    std::string_view rgTok[3];
    bool fOk = LvmISplit(std::string_view(szLine, cchLine), " \t|", rgTok, 3) == 3 &&
               LvmICopy(rgTok[0], pLv->szName, sizeof(pLv->szName)) &&
               LvmICopy(rgTok[1], pLv->szUUID, sizeof(pLv->szUUID));
    int cch = fOk ? snprintf(pLv->szPath, sizeof(pLv->szPath), "%s/%s", szVGPath, pLv->szName) : -1;
    // cch is -1 after a failed split or copy. Otherwise it is the length snprintf wanted, so a
    // value at or above the buffer size means the path was cut.
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof(pLv->szPath)) {
        ORVA_LOG("Failed to get lv_name lv_uuid from '%.*s'", static_cast<int>(cchLine), szLine);
        return -1;
    }
    pLv->ullSize = LvmIDecimal(rgTok[2]);
    return 0;
}

void LvmIVgSbEnumLv(LVM_VG_SB *pVgSb)
{
    const char *rgszArgv[] = {"/sbin/vgs", "--noheading", pVgSb->szPath, "-o", "lv_name,lv_uuid,lv_size",
                              "--units", "b", "--nosuffix", "--separator", "|", nullptr};
    char *szOut = nullptr;
    if (LvmIListingOrLog(rgszArgv, &szOut, ORVA_SRC, __LINE__) != 0) {
        return;
    }
    const char *pch = szOut;
    const char *pchLine;
    size_t cchLine;
    while (LvmINextLine(&pch, &pchLine, &cchLine)) {
        if (LvmITrim(std::string_view(pchLine, cchLine)).empty()) {
            continue;
        }
        ORVALVINFO *pLv = ORVALvmLvInfoAlloc();
        if (pLv == nullptr) {
            ORVA_LOG("Failed to alloc lv info for '%.*s'", static_cast<int>(cchLine), pchLine);
            break;
        }
        if (LvmILvLineParse(pchLine, cchLine, pVgSb->szPath, pLv) != 0) {
            // The record is not linked into the group yet, so it has to be released here.
            free(pLv);
            continue;
        }
        ORVALvmLvListAppend(&pVgSb->pLVList, pLv);
    }
    free(szOut);
}
