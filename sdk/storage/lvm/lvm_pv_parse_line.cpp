/*
 * Turns one line of the physical volume listing into a record: device name, group path, group UUID
 * and volume count. The exported form takes a terminated string and passes its length to the
 * internal parser, which the enumeration calls directly on lines inside a larger text.
 */
#include <stdio.h>
#include <string.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

int LvmIPvLineParse(const char *szLine, size_t cchLine, LVM_PV_SB *pPvSb)
{
    memset(pPvSb, 0, sizeof(*pPvSb));
    std::string_view sv(szLine, cchLine);
    sv = sv.substr(0, sv.find('\n'));
    // Every line of the listing begins with two blanks.
    sv.remove_prefix(sv.size() < 2 ? sv.size() : 2);
    std::string_view rgTok[4];
    // Empty columns are skipped, not stored: "/dev/md3|||0" gives two tokens, "/dev/md3" and "0".
    size_t cTok = LvmISplit(sv, "|", rgTok, 4);
    char szVGName[sizeof(pPvSb->szVGPath) - 5] = "";  // room for "/dev/"
    // Missing columns are accepted and leave their fields zeroed; only a token that cannot be
    // copied whole fails the line.
    bool fOk = (cTok < 1 || LvmICopy(rgTok[0], pPvSb->szPVName, sizeof(pPvSb->szPVName))) &&
               (cTok < 2 || LvmICopy(rgTok[1], szVGName, sizeof(szVGName))) &&
               (cTok < 3 || LvmICopy(rgTok[2], pPvSb->szVGUUID, sizeof(pPvSb->szVGUUID)));
    if (!fOk) {
        ORVA_LOG("Failed to parse '%.*s'", static_cast<int>(sv.size()), sv.data());
        memset(pPvSb, 0, sizeof(*pPvSb));
        return -1;
    }
    // Other names, or none, leave szVGPath empty, which marks a volume without a group path to
    // callers.
    if (strncmp(szVGName, "vg", 2) == 0) {
        snprintf(pPvSb->szVGPath, sizeof(pPvSb->szVGPath), "/dev/%s", szVGName);
    }
    if (cTok >= 4) {
        uint64_t ull = LvmIDecimal(rgTok[3]);
        pPvSb->pvCount = ull > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ull);
    }
    return 0;
}

extern "C" int ORVALvmPvParseLine(const char *szLine, LVM_PV_SB *pPvSb)
{
    if (szLine == nullptr || pPvSb == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    return LvmIPvLineParse(szLine, strlen(szLine), pPvSb);
}
