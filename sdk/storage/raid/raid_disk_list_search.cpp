/*
 * Looks for the member that lies on the same disk as szPath. Both paths lose their partition
 * number before they are compared, so the partitions themselves may differ.
 */
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidDiskListSearch(const ORVARAIDDISK *pList, const char *szPath, ORVARAIDDISK **ppDisk)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr, -1);
    char szDisk[64];
    if (ORVADiskPartitionNumRemove(szPath, szDisk, sizeof(szDisk)) != 0) {
        return 0;
    }
    for (const ORVARAIDDISK *p = pList; p != nullptr; p = p->pNext) {
        char szMemberDisk[64];
        if (ORVADiskPartitionNumRemove(p->szDevPath, szMemberDisk, sizeof(szMemberDisk)) != 0) {
            continue;
        }
        if (strcmp(szDisk, szMemberDisk) == 0) {
            // The node found still belongs to the list: the caller must not free it.
            if (ppDisk != nullptr) {
                *ppDisk = const_cast<ORVARAIDDISK *>(p);
            }
            return 1;
        }
    }
    return 0;
}
