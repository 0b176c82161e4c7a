/*
 * Changes one status bit by loading the share's record, altering it and passing it to ORVAShareSet
 * under its own name, which makes it a change and not a creation.
 */
#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "share_recycle_internal.h"

int ShareRecycleBitSet(const char *szName, uint32_t uBit, int on, int fOnlyWhenDiffers)
{
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ORVAShareGet(szName, &pShare) != 0) {
        return -1;
    }
    // Only 1 sets the bit; another value, such as 2 or -1, clears it.
    const bool fSet = on == 1;
    if (fOnlyWhenDiffers && ((pShare->status & uBit) != 0) == fSet) {
        return 0;
    }
    if (fSet) {
        pShare->status |= uBit;
    } else {
        pShare->status &= ~uBit;
    }
    // The share set runs the plugins, smb.conf and every follow-up of a change.
    return ORVAShareSet(pShare->szName, pShare, nullptr) == 0 ? 0 : -1;
}
