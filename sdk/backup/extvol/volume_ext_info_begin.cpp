/*
 * Starts an external disk's record: checks the name, clears the record, builds the device path and
 * probes the disk. Only a bad argument gives -1; an unreadable disk gives 0 with a failed state,
 * so the caller can still look for its mount.
 */
#include <stdio.h>
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/volume.h"
#include "volume_internal.h"

namespace orva::extvol {

int ExtVolInfoBegin(const char *szDisk, ORVAEXTVOLINFO *pInfo, const char *szTitle, char (&szDevPath)[64],
                    unsigned char (&sector)[512], const char *szSrc, int line)
{
    if (!(nullptr != szDisk && nullptr != pInfo && nullptr == strchr(szDisk, '/'))) {
        OLIBCErrSetEx(ORVA_ERR_BAD_ARG, szSrc, line);
        return -1;
    }
    memset(pInfo, 0, sizeof(*pInfo));
    if (szTitle != nullptr) {
        snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s", szTitle);
    }
    int cch = snprintf(szDevPath, sizeof(szDevPath), "/dev/%s", szDisk);
    // "/dev/" takes five characters, so a 58-character name just fits and a longer one is refused.
    if (!(0 < cch && cch < static_cast<int>(sizeof(szDevPath)))) {
        OLIBCErrSetEx(ORVA_ERR_BAD_ARG, szSrc, line);
        return -1;
    }
    uint64_t ullMiB = 0;
    if (ORVADiskUSBGetInfo(szDisk, &ullMiB) != 0 || ORVAReadOneSectorFromDev(szDevPath, 0, sector) != 0) {
        pInfo->state = ORVA_EXTVOL_STATE_FAILED;
    }
    return 0;
}

}  // namespace orva::extvol
