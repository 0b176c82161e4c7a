/*
 * Finds one interface, by its index in the name-sorted list or by its configured address, and
 * fills a card with its name, hardware address, running state and IP settings. The shared host
 * lock is held throughout, also across ORVANetGetIfIPConfig, which takes it again itself. The
 * result is 1 for a filled card, 0 for no match and -1 for a failure.
 */
#include <stdlib.h>
#include <syslog.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/lock.h"

extern "C" int ORVANetGetCard1(int iCard, const char *szIP, ORVANETCARD *pCard)
{
    ORVA_CHECK_ARG_QUIET(pCard != nullptr, -1);
    ORVA_CHECK_ARG_QUIET(szIP != nullptr || (iCard >= 0 && iCard < orva::kNetIfTableMax), -1);
    if (OLIBCFileLock(ORVA_LOCK_HOST | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        return -1;
    }
    orva::ScopeExit unlock([] { OLIBCFileUnlock(ORVA_LOCK_HOST); });
    // Zeroed memory matters: OLIBNetGetInterfaceInfo leaves a field as it was when the kernel
    // query for it fails.
    ORVANETINFO *rgInfo = static_cast<ORVANETINFO *>(calloc(orva::kNetIfTableMax, sizeof(ORVANETINFO)));
    if (rgInfo == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeInfo([rgInfo] { free(rgInfo); });

    const int nCount = OLIBNetGetInterfaceInfo(rgInfo, orva::kNetIfTableMax, ORVA_NET_KIND_ADDRESSED);
    if (nCount <= 0) {
        syslog(LOG_ERR, "%s(%d): %s", __func__, __LINE__, nCount == 0 ? "No interface." : "Get interface info fail.");
        return nCount;
    }
    if (iCard >= nCount) {
        return 0;
    }
    const ORVANETINFO *pInfo = nullptr;
    if (szIP == nullptr) {
        pInfo = &rgInfo[iCard];
    } else {
        for (int i = 0; i < nCount && pInfo == nullptr; ++i) {
            char szConfigured[20];
            // The address compared is the one ORVALnxGetIP gives, not the szAddr the kernel
            // reported into the list.
            if (ORVALnxGetIP(rgInfo[i].szName, szConfigured, sizeof(szConfigured)) == 1 &&
                strcmp(szConfigured, szIP) == 0) {
                pInfo = &rgInfo[i];
            }
        }
        if (pInfo == nullptr) {
            return 0;
        }
    }
    // The card is cleared only after a match, so a miss leaves the caller's data untouched.
    memset(pCard, 0, sizeof(*pCard));
    snprintf(pCard->szName, sizeof(pCard->szName), "%s", pInfo->szName);
    memcpy(pCard->abHwAddr, pInfo->abHwAddr, sizeof(pCard->abHwAddr));
    // The list marks a running interface with 2, while the card uses 1.
    pCard->running = pInfo->running == 2 ? 1 : 0;
    return ORVANetGetIfIPConfig(pCard->szName, pCard) == 0 ? 1 : -1;
}
