/*
 * Fetches the RAID UUID behind a path by looking up the array's info, then reading the superblock
 * of the disk pDisks points to. The result is 1 with the text written, 0 when the lookup itself
 * gives 0, and -1 on failure.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidUuidGet(const char *szPath, char *szUuid, int cbUuid)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szUuid != nullptr && cbUuid > 0, -1);
    RAID_INFO *pInfo = nullptr;
    int ret = ORVARaidInfoGet(szPath, &pInfo);
    if (ret < 0) {
        ORVA_LOG("Failed to get RAID info [%s], ret = %d", szPath, ret);
        return -1;
    }
    if (ret == 0) {
        return 0;
    }
    // Armed only once the lookup has succeeded, so the returns below all release pInfo.
    orva::ScopeExit freeInfo([pInfo] { ORVARaidInfoFree(pInfo); });
    if (pInfo->pDisks == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_RAID_NO_SB);
        return -1;
    }
    ORVARAIDSB sb;
    memset(&sb, 0, sizeof(sb));
    ret = ORVARaidSuperblockGet(pInfo->pDisks->szDevPath, &sb);
    if (ret <= 0) {
        ORVA_LOG("Disk [%s] in RAID [%s] has no RAID superblock, ret=%d", pInfo->pDisks->szDevPath, szPath, ret);
        return -1;
    }
    snprintf(szUuid, static_cast<size_t>(cbUuid), "%s", sb.szUuid);
    return 1;
}
