/*
 * Stores an interface's MTU setting in /etc/orvainfo.conf under a key made from its name, eth0_mtu
 * for eth0. The write happens under the exclusive orvainfo lock, and nothing is written when that
 * lock can't be had.
 */
#include <stdio.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"

namespace {

// A "%s" must not be handed a null pointer, so a missing file name is logged as empty text.
const char *ErrFile()
{
    const char *szFile = OLIBCErrGetFile();
    return szFile != nullptr ? szFile : "";
}

}  // namespace

extern "C" int ORVANetConfSetMTUValue(const char *szMtu, const char *szIfName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szMtu, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szIfName, -1);
    // A longer name would not fit the key and store the setting under a
    // cut name.
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameFits(szIfName), -1);
    char szMaster[ORVA_NET_IFNAME_MAX] = {0};
    ORVANetMasterIfGet(szIfName, szMaster);

    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("Failed to lock orvainfo [0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
        return -1;
    }
    int ret = 0;
    // Room for 16 characters of name, the 4 of "_mtu" and the terminator.
    char szKey[21];
    snprintf(szKey, sizeof(szKey), "%s_mtu", szIfName);
    if (OLIBCFileSetKeyValue("/etc/orvainfo.conf", szKey, szMtu, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("Failed to set %s MTU config value[0x%04X %s:%d]", szIfName, OLIBCErrGet(), ErrFile(),
                 OLIBCErrGetLine());
        ret = -1;
    }
    // Runs after a failed write too. A failed unlock alone also gives -1, although the value has
    // then been stored.
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ORVA_LOG("Failed to unlock orvainfo[0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
        ret = -1;
    }
    return ret;
}
