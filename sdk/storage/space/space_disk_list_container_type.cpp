/*
 * Counts how many listed disks parse as internal and how many as ebox, and derives the container
 * kind from which counts are above zero. Paths that do not parse and disks of other types enter
 * neither count. The result is written only on success, so a failed call leaves the caller's
 * struct as it was.
 */
#include <syslog.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceDiskListContainerType(const OLIBSZLIST *pslDisks, ORVASPACECONTAINER *pResult)
{
    if (pslDisks == nullptr || pResult == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    int32_t nInternal = 0, nEbox = 0;
    for (int i = 0; i < pslDisks->nItem; i++) {
        const char *szDisk = pslDisks->item[i];
        ORVADISKPOS pos = {};
        if (ORVADiskPathParse(szDisk, &pos) != 0) {
            syslog(LOG_DEBUG, "%s:%d Bad disk path: %s", ORVA_SRC, __LINE__, szDisk);
            continue;
        }
        if (pos.diskType == ORVA_DISK_TYPE_INTERNAL) {
            nInternal++;
        } else if (pos.diskType == ORVA_DISK_TYPE_EBOX) {
            nEbox++;
        }
    }
    // An empty list also ends here, as does one whose paths all failed to parse.
    if (nInternal == 0 && nEbox == 0) {
        syslog(LOG_DEBUG, "%s:%d Impossible!! internal/ebox disk Count are both 0", ORVA_SRC, __LINE__);
        return -1;
    }
    // Two internal disks and one ebox disk, for example, give MIXED with counts 2 and 1.
    if (nInternal > 0 && nEbox > 0) {
        pResult->container = ORVA_SPACE_DISKS_MIXED;
    } else if (nInternal > 0) {
        pResult->container = ORVA_SPACE_DISKS_INTERNAL;
    } else {
        pResult->container = ORVA_SPACE_DISKS_EBOX;
    }
    pResult->internalCount = nInternal;
    pResult->eboxCount = nEbox;
    return 0;
}
