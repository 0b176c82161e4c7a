/*
 * Collects the share names found in a colon-separated list of paths and adds them to the caller's
 * list. That list must already exist, and names it already holds are not added again.
 */
#include <string.h>

#include <string>

#include "bkputil_internal.h"
#include "orva/string.h"

extern "C" int ORVABkpGetShareListByPaths(const char *szPaths, OLIBSZLIST **ppslShares)
{
    if (szPaths == nullptr || ppslShares == nullptr || *ppslShares == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Bad paremeter");
        return -1;
    }
    OLIBSZLIST *pslParts = OLIBCSzListAlloc(1024);
    if (pslParts == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
        return -1;
    }
    if (OLIBCStrSep(szPaths, ":", &pslParts) < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "OLIBCStrSep() failed");
        OLIBCSzListFree(pslParts);
        return -1;
    }
    int ret = 0;
    for (int i = 0; i < pslParts->nItem; i++) {
        const char *szPart = OLIBCSzListGet(pslParts, i);
        // The name starts after the first slash and whatever precedes it is ignored, so
        // "/photo/a:x/music" gives "photo" and "music". A part without a slash is skipped.
        const char *pSlash = szPart != nullptr ? strchr(szPart, '/') : nullptr;
        if (pSlash == nullptr) {
            continue;
        }
        const std::string share(pSlash + 1, strcspn(pSlash + 1, "/"));
        // No share is named "": "photo/" and "/" name none.
        if (share.empty() || OLIBCSzListFind(*ppslShares, share.c_str()) >= 0) {
            continue;
        }
        if (OLIBCSzListPush(ppslShares, share.c_str()) < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
            // Names pushed before the failure stay in the caller's list.
            ret = -1;
            break;
        }
    }
    OLIBCSzListFree(pslParts);
    return ret;
}
