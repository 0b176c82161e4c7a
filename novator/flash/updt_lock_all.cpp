/*
 * Walks the device table of the layout in use up to its null-named end row, stopping at the first
 * failure; rows handled before it stay as changed.
 */
#include <strings.h>

#include "flash_internal.h"

extern "C" int UPDTLockAll(int fLock)
{
    for (const UPDTPARTDEV *pRow = gPartDev; pRow->szName != nullptr; pRow++) {
        if (strcasecmp(pRow->szName, "RedBoot Config") == 0 || strcasecmp(pRow->szName, "FIS Directory") == 0) {
            continue;
        }
        // Just the value 1 locks; any other value, such as 2 or -1, unlocks.
        if (fLock == 1) {
            if (ORVAMTDLockPartition(pRow->szDevice) < 0) {
                syslog(LOG_ERR, "%s: ORVAMTDLockPartition(%s) fail", __func__, pRow->szDevice);
                return -1;
            }
        } else if (ORVAMTDUnlockPartition(pRow->szDevice) < 0) {
            syslog(LOG_ERR, "%s: ORVAMTDUnlockPartition(%s) fail", __func__, pRow->szDevice);
            return -1;
        }
    }
    return 0;
}
