/*
 * Describes one md array. Once the path is checked and the device opened, the array information,
 * size, members and rebuild state are gathered into a new record; the status comes last because it
 * depends on the members. The result is 1 with a record that the caller frees, 0 for a node
 * without an array, and -1 on failure.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

namespace {

// Above this the size field of the array information may not hold the
// member size: sysfs has it then.
constexpr uint64_t kMaxSizeFieldDevice = 4294967294ull;

uint64_t MemberSizeKiB(int fd, const mdu_array_info_t &array, uint64_t cbArray)
{
    if (array.major_version == 0) {
        // The field is a signed int; read as unsigned it can hold up to 4 TiB in KiB instead of 2
        // TiB.
        return static_cast<uint32_t>(array.size);
    }
    if (cbArray > kMaxSizeFieldDevice || array.size == 0) {
        return ORVARaidIComponentSizeGet(fd);
    }
    return static_cast<uint32_t>(array.size);
}

}  // namespace

extern "C" int ORVARaidInfoGet(const char *szPath, RAID_INFO **ppInfo)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && ppInfo != nullptr, -1);
    int mdNum = 0;
    // The length test makes sure that the copy into the record's szPath is not cut.
    if (sscanf(szPath, "/dev/md%d", &mdNum) != 1 || strlen(szPath) >= sizeof(RAID_INFO::szPath)) {
        RAID_DLOG("invalide path %s, errno=%m", szPath);
        ORVA_ERR_SET(ORVA_ERR_RAID_BAD_PATH);
        return -1;
    }
    RAID_INFO *pInfo = ORVARaidInfoAlloc();
    if (pInfo == nullptr) {
        RAID_DLOG("Failed to calloc, errno=%m");
        return -1;
    }
    // Captured by reference: setting pInfo to null at the end hands the record over, since
    // ORVARaidInfoFree ignores null.
    orva::ScopeExit freeInfo([&pInfo] { ORVARaidInfoFree(pInfo); });
    pInfo->mdNum = mdNum;
    snprintf(pInfo->szPath, sizeof(pInfo->szPath), "%s", szPath);

    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        RAID_DLOG("Failed to open %s, errno=%m", szPath);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });

    mdu_array_info_t array;
    memset(&array, 0, sizeof(array));
    if (ORVARaidIIoctlInfo(fd, &array) != 0) {
        // A node without an array is not a failure, but *ppInfo is not set then.
        if (OLIBCErrGet() == ORVA_ERR_RAID_NO_ARRAY) {
            return 0;
        }
        RAID_DLOG("Failed to ioctl for raid status, errno=0X%X", OLIBCErrGet());
        return -1;
    }
    pInfo->majorVersion = array.major_version;
    pInfo->minorVersion = array.minor_version;
    pInfo->level = ORVARaidILevelFromMd(array.level);
    // Only logged here; ORVARaidDecideStatus refuses such a level further down, and that fails the
    // call.
    if (pInfo->level == 0) {
        RAID_DLOG("Not supported RAID level: %d", array.level);
    }
    pInfo->raidDisks = array.raid_disks;
    pInfo->activeDisks = array.active_disks;
    pInfo->spareDisks = array.spare_disks;

    if (ORVARaidIIoctlSize(fd, &pInfo->ullSize) != 0) {
        RAID_DLOG("Failed to ioctl for raid size, errno=0X%X", OLIBCErrGet());
        return -1;
    }
    // ullMemberSize stays 0 for these two levels. For the others KiB become bytes: 1048576 gives
    // 1073741824.
    if (pInfo->level != ORVA_RAID_LEVEL_0 && pInfo->level != ORVA_RAID_LEVEL_LINEAR) {
        pInfo->ullMemberSize = MemberSizeKiB(fd, array, pInfo->ullSize) * 1024;
    }

    if (ORVARaidDiskListGet(szPath, &pInfo->pDisks) != 0) {
        RAID_DLOG("Failed to get disk list for /dev/md%d, errno=0X%X", mdNum, OLIBCErrGet());
        return -1;
    }
    if (ORVARaidRebuildStatusGet(fd, &pInfo->rebuild) != 0) {
        return -1;
    }
    if (array.level == 10) {
        pInfo->status = ORVA_RAID_STATUS_NORMAL;
    } else if (ORVARaidDecideStatus(&array, pInfo->pDisks, &pInfo->status) != 0) {
        RAID_DLOG("Failed to decide raid status for /dev/md%d, errno=0X%X", mdNum, OLIBCErrGet());
        return -1;
    }
    *ppInfo = pInfo;
    pInfo = nullptr;
    return 1;
}
