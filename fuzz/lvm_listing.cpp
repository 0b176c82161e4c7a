// The listings of the volume-manager tools as the LVM module reads them:
// group, logical-volume and physical-volume lines, the PV-to-LV listing and
// group paths. Input: a selector byte, then the listing text; every line is
// given to each line reader.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "sdk/storage/lvm/lvm_internal.h"

namespace {

bool Ended(const char *sz, size_t cb)
{
    return strnlen(sz, cb) < cb;
}

void CheckLine(const char *pchLine, size_t cchLine, const char *szVGPath)
{
    // Each reader is given exactly the line's bytes: a copy without room
    // after it, so a read past the line is seen.
    std::vector<char> line(pchLine, pchLine + cchLine);
    const char *p = line.empty() ? "" : line.data();

    LVM_VG_SB vg;
    memset(&vg, 0, sizeof(vg));
    if (LvmIVgSbLineParse(p, line.size(), &vg) == 0) {
        if (!Ended(vg.szName, sizeof(vg.szName)) || !Ended(vg.szUUID, sizeof(vg.szUUID)) ||
            std::string(vg.szPath) != std::string("/dev/") + vg.szName) {
            abort();
        }
    }

    ORVALVINFO *pLv = static_cast<ORVALVINFO *>(calloc(1, sizeof(ORVALVINFO)));
    if (LvmILvLineParse(p, line.size(), szVGPath, pLv) == 0) {
        if (!Ended(pLv->szName, sizeof(pLv->szName)) || !Ended(pLv->szUUID, sizeof(pLv->szUUID)) ||
            std::string(pLv->szPath) != std::string(szVGPath) + "/" + pLv->szName) {
            abort();
        }
    }
    free(pLv);

    LVM_PV_SB pv;
    memset(&pv, 0xA5, sizeof(pv));
    if (LvmIPvLineParse(p, line.size(), &pv) == 0) {
        if (!Ended(pv.szPVName, sizeof(pv.szPVName)) || !Ended(pv.szVGUUID, sizeof(pv.szVGUUID)) ||
            !Ended(pv.szVGPath, sizeof(pv.szVGPath)) ||
            (pv.szVGPath[0] != '\0' && strncmp(pv.szVGPath, "/dev/vg", 7) != 0) || pv.pvCount < 0) {
            abort();
        }
    } else {
        LVM_PV_SB zero;
        memset(&zero, 0, sizeof(zero));
        if (memcmp(&pv, &zero, sizeof(pv)) != 0) {
            abort();  // a failed line leaves the record zeroed
        }
    }

    // The C-string form agrees with the length form on a NUL-free line.
    std::string text(pchLine, cchLine);
    if (text.find('\0') == std::string::npos) {
        LVM_PV_SB pv2;
        if (ORVALvmPvParseLine(text.c_str(), &pv2) != LvmIPvLineParse(p, line.size(), &pv) ||
            memcmp(&pv, &pv2, sizeof(pv)) != 0) {
            abort();
        }
    }

    ORVALVMPATH path;
    if (ORVALvmPathParse(text.c_str(), &path) == 0) {
        if (path.vgNum < 0 || std::string(path.szVGPath) != std::string("/dev/") + path.szVGName ||
            strncmp(text.c_str(), path.szVGPath, 7) != 0) {
            abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string text = orvafuzz::CText(in.Rest());

    const char *szVGPath = (sel & 1) ? "/dev/vg1" : "/dev/vg2147483647";
    const char *pch = text.c_str();
    const char *pchLine;
    size_t cchLine;
    while (LvmINextLine(&pch, &pchLine, &cchLine)) {
        if (pchLine < text.c_str() || pchLine + cchLine > text.c_str() + text.size()) {
            abort();
        }
        CheckLine(pchLine, cchLine, szVGPath);
    }

    // The PV-to-LV listing: an LV path ends inside any buffer size.
    const char *const rgszPV[] = {"/dev/md2", "/dev/md1", "/dev/sda5", ""};
    size_t cbLVPath = static_cast<size_t>(sel >> 2) * 5 + 1;
    std::vector<char> lvPath(cbLVPath, '\x7F');
    if (LvmILvpathFromListing(text.c_str(), rgszPV[(sel >> 1) & 3], lvPath.data(), cbLVPath) == 0) {
        if (!Ended(lvPath.data(), cbLVPath) || strncmp(lvPath.data(), "/dev/", 5) != 0) {
            abort();
        }
    }
    return 0;
}
