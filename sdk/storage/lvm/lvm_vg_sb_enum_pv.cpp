/*
 * Fills a group's physical volume list from a vgs run on the group's path. It reports no error
 * itself; ORVALvmVgSbEnum recognises failure by the list still being empty.
 */
#include <stdlib.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

void LvmIVgSbEnumPv(LVM_VG_SB *pVgSb)
{
    const char *rgszArgv[] = {"/sbin/vgs", "--noheading", "-o", "pv_name", pVgSb->szPath, nullptr};
    char *szOut = nullptr;
    if (LvmIListingOrLog(rgszArgv, &szOut, ORVA_SRC, __LINE__) != 0) {
        return;
    }
    const char *pch = szOut;
    const char *pchLine;
    size_t cchLine;
    while (LvmINextLine(&pch, &pchLine, &cchLine)) {
        // Without a separator the tool pads its column with blanks.
        std::string_view sv = LvmITrim(std::string_view(pchLine, cchLine));
        if (sv.empty()) {
            continue;
        }
        char szPV[256];
        if (!LvmICopy(sv, szPV, sizeof(szPV))) {
            ORVA_LOG("Failed to get pv from '%.*s'", static_cast<int>(cchLine), pchLine);
            continue;
        }
        // Passing the address lets the push replace the list pointer; a negative result ends the
        // scan.
        if (OLIBCSzListPush(&pVgSb->pslPVList, szPV) < 0) {
            break;
        }
    }
    free(szOut);
}
