/*
 * Finds the device path of the logical volume that sits on a given physical volume. The exported
 * call runs pvs with colon-separated columns and hands the text to the listing parser, which walks
 * it line by line and builds the path from the first line whose first column equals the wanted
 * device. The tool's text is freed here after parsing, so the result is written into the caller's
 * buffer.
 */
#include <algorithm>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

// For "/dev/md2", the line "  /dev/md2:vg1:volume_1:" gives "/dev/vg1/volume_1".
int LvmILvpathFromListing(const char *szText, const char *szPVPath, char *szLVPath, size_t cbLVPath)
{
    const char *pch = szText;
    const char *pchLine;
    size_t cchLine;
    while (LvmINextLine(&pch, &pchLine, &cchLine)) {
        std::string_view sv(pchLine, cchLine);
        size_t ichColon = sv.find(':');
        std::string_view svPV = sv.substr(0, ichColon);
        // On a line of blanks the search gives npos, so min() limits the cut to the whole view,
        // which leaves it empty.
        svPV.remove_prefix(std::min(svPV.find_first_not_of(" \t"), svPV.size()));
        // Only the volume itself: "/dev/md1" must not take "/dev/md10".
        if (svPV != szPVPath) {
            continue;
        }
        // Checked only after the name matched, so a malformed line of another device does not end
        // the search.
        if (ichColon == std::string_view::npos) {
            ORVA_LOG("szBuf=%.*s", static_cast<int>(cchLine), pchLine);
            return -1;
        }
        std::string_view svVG = sv.substr(ichColon + 1);
        size_t ichVGEnd = svVG.find(':');
        if (ichVGEnd == std::string_view::npos) {
            ORVA_LOG("pvg=%.*s", static_cast<int>(svVG.size()), svVG.data());
            return -1;
        }
        std::string_view svLV = svVG.substr(ichVGEnd + 1);
        svVG = svVG.substr(0, ichVGEnd);
        size_t ichLVEnd = svLV.find(':');
        if (ichLVEnd == std::string_view::npos) {
            ORVA_LOG("plv=%.*s", static_cast<int>(svLV.size()), svLV.data());
            return -1;
        }
        svLV = svLV.substr(0, ichLVEnd);
        int cch = snprintf(szLVPath, cbLVPath, "/dev/%.*s/%.*s", static_cast<int>(svVG.size()), svVG.data(),
                           static_cast<int>(svLV.size()), svLV.data());
        // snprintf returns the length it wanted, so a result equal to the buffer size is already
        // cut. The buffer is emptied so that a partial path is not used.
        if (cch < 0 || static_cast<size_t>(cch) >= cbLVPath) {
            szLVPath[0] = '\0';
            return -1;
        }
        return 0;
    }
    return -1;
}

extern "C" int ORVALvmGetLvpath(const char *szPVPath, char *szLVPath, int cbLVPath)
{
    if (szPVPath == nullptr || szLVPath == nullptr || cbLVPath <= 0) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // The origin column keeps a colon after lv_name, which the parser needs to find the end of
    // that name.
    const char *rgszArgv[] = {"/sbin/pvs", "-o", "pv_name,vg_name,lv_name,origin", "--noheading",
                              "--separator", ":", nullptr};
    char *szOut = nullptr;
    if (LvmIToolOutput(rgszArgv, &szOut) < 0) {
        return -1;
    }
    int ret = LvmILvpathFromListing(szOut, szPVPath, szLVPath, static_cast<size_t>(cbLVPath));
    free(szOut);
    return ret;
}
