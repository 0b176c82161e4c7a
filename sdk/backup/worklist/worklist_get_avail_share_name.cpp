/*
 * Finds an unused share name by trying the base with the suffixes _1 to _99 in turn. For the base
 * "photo", with photo_1 taken and photo_2 free, the result is "photo_2". The name is a strdup copy
 * that the caller frees.
 */
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "orva/error.h"
#include "orva/share.h"
#include "worklist_internal.h"

extern "C" char *ORVABkpGetAvailShareName(const char *szBase)
{
    if (szBase == nullptr || *szBase == '\0') {
        return nullptr;
    }
    char szCandidate[524];
    for (int n = 1; n <= 99; n++) {
        int cch = snprintf(szCandidate, sizeof(szCandidate), "%s_%d", szBase, n);
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szCandidate)) {
            return nullptr;  // a cut name would be another name
        }
        ORVASHARE *pShare = nullptr;
        int rc = ORVAShareGet(szCandidate, &pShare);
        ORVAShareFree(pShare);
        if (rc == 0) {
            continue;
        }
        uint32_t err = OLIBCErrGet();
        // Only this error proves the name free. After any other failure the share might exist, so
        // the search ends without a name.
        if (err == ORVA_ERR_SHARE_NOT_EXIST) {
            return strdup(szCandidate);
        }
        syslog(LOG_ERR, "ORVAShareGet() failed!! szShare=[%s], orvaerr=[0x%04X]", szCandidate, err);
        return nullptr;
    }
    return nullptr;
}
