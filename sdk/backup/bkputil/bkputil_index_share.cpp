/*
 * Looks up a share by name and queues its folder with both index services, unless the share is
 * encrypted and locked. A locked share is skipped and still returns 0.
 */
#include <stdio.h>
#include <string.h>

#include "bkputil_internal.h"
#include "orva/index.h"
#include "orva/share.h"

extern "C" int ORVABkpIndexShare(const char *szShare)
{
    if (szShare == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Bad parameters!");
        return -1;
    }
    char szName[492];
    if (szShare[0] == '@') {
        // "@name@": the encrypted form of the share lists.
        size_t cch = strlen(szShare);
        // Drops the first and last characters: "@photo@" is 7 long, so 5 characters are taken
        // after the first. A lone "@" gives an empty name instead of a negative length.
        snprintf(szName, sizeof(szName), "%.*s", static_cast<int>(cch >= 2 ? cch - 2 : 0), szShare + 1);
    } else {
        snprintf(szName, sizeof(szName), "%s", szShare);
    }
    ORVASHARE *pShare = nullptr;
    if (ORVAShareGet(szName, &pShare) != 0) {
        ORVAShareFree(pShare);
        return -1;
    }
    if ((pShare->status & ORVA_SHARE_ENC_MASK) != ORVA_SHARE_ENC_LOCKED) {
        ORVAIndexAdd(pShare->szPath, ORVA_INDEX_MODE_ADD_ALL);
        ORVAFIndexAdd(pShare->szPath, nullptr, ORVA_FINDEX_OP_FULL);
    }
    ORVAShareFree(pShare);
    return 0;
}
