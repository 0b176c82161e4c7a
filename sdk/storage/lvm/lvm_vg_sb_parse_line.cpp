/*
 * Turns one vgs line into a group's name, UUID and sizes, and derives its device path from the
 * name: "vg1" gives "/dev/vg1".
 */
#include <stdio.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

int LvmIVgSbLineParse(const char *szLine, size_t cchLine, LVM_VG_SB *pVgSb)
{
    std::string_view sv(szLine, cchLine);
    std::string_view rgTok[5];
    // The sizes are converted only after five fields were found and both strings fitted their
    // buffers.
    bool fOk = LvmISplit(sv, " \t|", rgTok, 5) == 5 && LvmICopy(rgTok[0], pVgSb->szName, sizeof(pVgSb->szName)) &&
               LvmICopy(rgTok[1], pVgSb->szUUID, sizeof(pVgSb->szUUID));
    if (!fOk) {
        ORVA_LOG("Failed to get lv_name lv_uuid from '%.*s'", static_cast<int>(cchLine), szLine);
        return -1;
    }
    snprintf(pVgSb->szPath, sizeof(pVgSb->szPath), "/dev/%s", pVgSb->szName);
    pVgSb->ullSize = LvmIDecimal(rgTok[2]);
    pVgSb->ullFree = LvmIDecimal(rgTok[3]);
    pVgSb->ullExtentSize = LvmIDecimal(rgTok[4]);
    return 0;
}
