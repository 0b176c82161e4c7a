/*
 * Collects the gids of a user into an array the caller frees. The primary gid is looked up first
 * because getgrouplist has to be given it. Callers pass their own source position, so the log and
 * error point at them.
 */
#include <grp.h>
#include <stdlib.h>
#include <syslog.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

int GroupIUserGids(const char *szName, gid_t **ppGids, int *pcGids, int priority, const char *szSrc, int line)
{
    *ppGids = nullptr;
    *pcGids = 0;
    uint32_t gidPrimary = 0;
    if (ORVAUserInfoGetFromNssByName(szName, nullptr, &gidPrimary, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                     nullptr) != 1) {
        // An unknown user is an ordinary answer and is not logged.
        if (OLIBCErrGet() != ORVA_ERR_USER_NOT_EXIST) {
            syslog(priority, "%s:%d ORVAUserInfoGetFromNssByName %s failed. [0x%04X %s:%d]", szSrc, line, szName,
                   OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        }
        return -1;
    }
    // Room for 50 at first; the C library tells how many it needs.
    int cRoom = 50;
    gid_t *pGids = nullptr;
    // For a user in 70 groups the first call fails and sets cGot to 70; the second has room for
    // 70.
    for (int attempt = 0; attempt < 2; attempt++) {
        auto *pNew = static_cast<gid_t *>(realloc(pGids, static_cast<size_t>(cRoom) * sizeof(gid_t)));
        if (pNew == nullptr) {
            free(pGids);
            OLIBCErrSetEx(ORVA_ERR_BUFFER_SIZE, szSrc, line);
            return -1;
        }
        pGids = pNew;
        int cGot = cRoom;
        if (getgrouplist(szName, static_cast<gid_t>(gidPrimary), pGids, &cGot) >= 0) {
            if (cGot <= 0) {
                break;
            }
            *ppGids = pGids;
            *pcGids = cGot;
            return 0;
        }
        // Without a larger count there is nothing to gain from another try.
        if (attempt == 1 || cGot <= cRoom) {
            syslog(LOG_ERR, "%s:%d getgrouplist %s %u failed", szSrc, line, szName, gidPrimary);
            break;
        }
        cRoom = cGot;
    }
    free(pGids);
    OLIBCErrSetEx(ORVA_ERR_NOT_DONE, szSrc, line);
    return -1;
}
