// Shared pieces of the net module's sources.
#ifndef ORVA_NET_INTERNAL_H
#define ORVA_NET_INTERNAL_H

#include <net/if.h>
#include <string.h>

#include "orva/network.h"

namespace orva {

// A name the MTU requests accept: at most ORVA_NET_IFNAME_MAX characters.
inline bool NetIfNameFits(const char *szIfName)
{
    return strnlen(szIfName, ORVA_NET_IFNAME_MAX + 1) <= ORVA_NET_IFNAME_MAX;
}

// A zeroed interface request naming szIfName (which NetIfNameFits); a name
// of the full 16 characters is left unterminated, as the kernel expects.
inline void NetIfRequest(struct ifreq *pIfr, const char *szIfName)
{
    memset(pIfr, 0, sizeof(*pIfr));
    memcpy(pIfr->ifr_name, szIfName, strnlen(szIfName, sizeof(pIfr->ifr_name)));
}

}  // namespace orva

#endif
