/*
 * Fills in the snapshot-origin path of each volume in a list whose device is present on the
 * system, leaving the field of other entries as it was.
 */
#include <stdio.h>
#include <sys/stat.h>

#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginListFill(ORVASPACEINFO *pList)
{
    if (pList == nullptr) {
        return -1;
    }
    for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        if (p->spaceType != ORVA_SPACE_TYPE_VOLUME) {
            continue;
        }
        char *szPath = ORVASpaceSnapshotOriginDevGet(p->szReference);
        struct stat st;
        // stat follows symbolic links, so a link to a block device counts.
        if (szPath != nullptr && stat(szPath, &st) == 0 && S_ISBLK(st.st_mode)) {
            snprintf(p->szSnapOriginDev, sizeof(p->szSnapOriginDev), "%s", szPath);
        }
        ORVASpaceSnapshotOriginNameFree(szPath);
    }
    return 0;
}
