/*
 * Looks a share up and tests its mounted bit: 1 when an encrypted share is mounted, 0 when the bit
 * is clear (an encrypted share that is not mounted included), -1 when the lookup fails.
 */
#include "orva/share.h"
#include "worklist_internal.h"

extern "C" int checkIsEncryptShare(const char *szShare)
{
    ORVASHARE *pShare = nullptr;
    if (ORVAShareGet(szShare, &pShare) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "ORVAShareGet[%s] Failed\n", szShare != nullptr ? szShare : "(null)");
        ORVAShareFree(pShare);
        return -1;
    }
    int ret = (pShare->status & ORVA_SHARE_ENC_MOUNTED) != 0 ? 1 : 0;
    ORVAShareFree(pShare);
    return ret;
}
