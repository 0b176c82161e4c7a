/*
 * Gathers six strings of a share with their lengths and the bytes needed to store them. The
 * pointers still belong to the share.
 */
#include <string.h>

#include "share_internal.h"

void ShareIStringsGet(const ORVASHARE *pShare, ShareIStrings *pStrings)
{
    const char *const rgsz[6] = {pShare->szName,         pShare->szComment,   pShare->szPath,
                                 pShare->szInvalidUsers, pShare->szWriteList, pShare->szReadList};
    pStrings->cbStrings = 0;
    for (int i = 0; i < 6; i++) {
        pStrings->rgsz[i] = rgsz[i] != nullptr ? rgsz[i] : "";
        pStrings->rgcch[i] = strlen(pStrings->rgsz[i]);
        if (pStrings->rgcch[i] > 0) {
            // One byte more for the terminator: "ab" adds 3, an empty string nothing.
            pStrings->cbStrings += pStrings->rgcch[i] + 1;
        }
    }
}
