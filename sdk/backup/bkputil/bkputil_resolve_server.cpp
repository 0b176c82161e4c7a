/*
 * Turns a host name and an optional known address into a list of addresses, keeping the known
 * address when a NetBIOS lookup or the resolver ties it to the host.
 */
#include <stdio.h>
#include <strings.h>

#include "bkputil_internal.h"

namespace {

int TakeAddress(const char *szAddr, ORVANETRESOLVE *rgRes)
{
    snprintf(rgRes[0].szAddr, sizeof(rgRes[0].szAddr), "%s", szAddr);
    return 1;
}

}  // namespace

extern "C" int ORVABkpResolveServer(const char *szHost, const char *szAddr, ORVANETRESOLVE *rgRes, int nRes)
{
    const bool fHost = szHost != nullptr && *szHost != '\0';
    if ((!fHost && szAddr == nullptr) || rgRes == nullptr || nRes < 1) {
        return 0;
    }
    if (szAddr == nullptr) {
        return ORVANetResolveHost(szHost, rgRes, nRes, 0);
    }
    if (!fHost) {
        return TakeAddress(szAddr, rgRes);
    }
    char szNetbios[64] = "";
    // A failed lookup leaves the name empty, which cannot equal szHost, known to be non-empty
    // here.
    if (nmblookup_r(szAddr, szNetbios, sizeof(szNetbios)) != 0) {
        szNetbios[0] = '\0';
    }
    if (strcasecmp(szNetbios, szHost) == 0) {
        return TakeAddress(szAddr, rgRes);
    }
    int cRes = ORVANetResolveHost(szHost, rgRes, nRes, 0);
    if (cRes < 0) {
        return cRes;
    }
    for (int i = 0; i < cRes && i < nRes; i++) {
        if (strcasecmp(rgRes[i].szAddr, szAddr) == 0) {
            return TakeAddress(szAddr, rgRes);
        }
    }
    // Without a match the resolver's answers win over szAddr, which is used only when there are
    // none.
    return cRes > 0 ? cRes : TakeAddress(szAddr, rgRes);
}
