/*
 * Fills a card's address and netmask from a key file: the DHCP lease file for a DHCP interface
 * (kind 0), otherwise the interface's ifcfg file (kind 1). The shared host lock is held while it
 * waits for a lease as well, so an exclusive locker can be kept out for about three seconds.
 */
#include <limits.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"

extern "C" int ORVANetGetIfIPConfig(const char *szIfName, ORVANETCARD *pCard)
{
    ORVA_CHECK_ARG(((void *)0) != szIfName, -1);
    ORVA_CHECK_ARG(((void *)0) != pCard, -1);
    // The name becomes part of a file path below.
    ORVA_CHECK_ARG_QUIET(orva::NetIfNamePathSafe(szIfName), -1);
    if (OLIBCFileLock(ORVA_LOCK_HOST | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        return -1;
    }
    orva::ScopeExit unlock([] { OLIBCFileUnlock(ORVA_LOCK_HOST); });

    char szPath[PATH_MAX];
    int cbPath;
    if (BlORVALnxIsDHCP(szIfName) == 1) {
        pCard->kind = 0;
        cbPath = snprintf(szPath, sizeof(szPath), "%s%s.info", orva::kNetLeasePrefix, szIfName);
        // The DHCP client may not have written its lease yet.
        for (int i = 0; i < 3 && access(szPath, F_OK) != 0; ++i) {
            sleep(1);
        }
    } else {
        pCard->kind = 1;
        cbPath = snprintf(szPath, sizeof(szPath), "%s%s", orva::kNetIfcfgDir, szIfName);
    }
    // snprintf returns the length it needed, so a cut path shows as a value of at least the buffer
    // size.
    ORVA_CHECK_ARG_QUIET(cbPath < static_cast<int>(sizeof(szPath)), -1);
    if (OLIBCFileGetKeyValue(szPath, "IPADDR", pCard->szIPAddr, sizeof(pCard->szIPAddr), OLIB_FILE_KEY_FIRST) <= 0 ||
        OLIBCFileGetKeyValue(szPath, "NETMASK", pCard->szNetmask, sizeof(pCard->szNetmask), OLIB_FILE_KEY_FIRST) <=
            0) {
        return -1;
    }
    return 0;
}
