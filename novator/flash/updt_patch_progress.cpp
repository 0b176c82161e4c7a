#include "flash_internal.h"

namespace updt {

int64_t g_cbPatchTotal;
int64_t g_cbPatchDone;

namespace {
int s_lastPercent = -1;
}

void PatchProgress(bool fForce)
{
    if (g_cbPatchTotal <= 0) {
        return;
    }
    int percent = static_cast<int>(g_cbPatchDone * 40 / g_cbPatchTotal + 60);
    // Every block advances the counters; the file only changes with the
    // percent, so equal rewrites are spared.
    if (!fForce && percent == s_lastPercent) {
        return;
    }
    s_lastPercent = percent;
    UPDTSetProgress('P', percent);
}

}  // namespace updt
