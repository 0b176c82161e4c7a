/*
 * Builds a heap record of a disk from the path of the disk or of one of its partitions: position,
 * whole-disk path, size, model and temperature. It returns 1 with a record that the caller must
 * release with ORVADiskInfoFree, 0 when no disk is behind the node and -1 on failure. *ppInfo is
 * written only when the result is 1.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "disk_internal.h"
#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskInfoGet(const char *szPath, ORVADISKINFO **ppInfo)
{
    if (szPath == nullptr || ppInfo == nullptr) {
        ORVA_LOG("bad paramters");
        return -1;
    }
    auto *pInfo = static_cast<ORVADISKINFO *>(calloc(1, sizeof(ORVADISKINFO)));
    if (pInfo == nullptr) {
        ORVA_LOG("Failed to calloc for %s, errno=%m", szPath);
        return -1;
    }
    // Frees the record on every early return. The capture by reference lets the success path
    // cancel this by setting pInfo to null.
    orva::ScopeExit freeInfo([&pInfo] { ORVADiskInfoFree(pInfo); });
    if (ORVADiskPathParse(szPath, &pInfo->pos) != 0) {
        ORVA_LOG("Failed to parse disk path %s", szPath);
        return -1;
    }
    char szDisk[sizeof(pInfo->szDevPath)];
    // The position above keeps the partition number, but the rest describes the whole disk, so
    // "/dev/sda2" becomes "/dev/sda".
    if (ORVADiskPartitionNumRemove(szPath, szDisk, sizeof(szDisk)) != 0) {
        return -1;
    }
    int cb = strncmp(szDisk, "/dev", 4) == 0
                 ? snprintf(pInfo->szDevPath, sizeof(pInfo->szDevPath), "%s", szDisk)
                 : snprintf(pInfo->szDevPath, sizeof(pInfo->szDevPath), "/dev/%s", szDisk);
    if (cb < 0 || cb >= static_cast<int>(sizeof(pInfo->szDevPath))) {
        ORVA_LOG("Failed to parse disk path %s", szPath);
        return -1;
    }

    int fd = open(pInfo->szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO) {
            return 0;  // no disk behind the node
        }
        ORVA_LOG("Failed to open %s, errno=%m", pInfo->szDevPath);
        return -1;
    }
    uint64_t cbSize = 0;
    int ret = ioctl(fd, BLKGETSIZE64, &cbSize);
    // Saved because close() may change errno, which %m prints below.
    int err = errno;
    close(fd);
    if (ret != 0) {
        errno = err;
        ORVA_LOG("Failed to ioctl %s, errno=%m", pInfo->szDevPath);
        return -1;
    }
    // A disk without a readable model is still reported, with an empty text.
    if (ORVADiskLnxDiskGetModel(pInfo->szDevPath, pInfo->szModel, sizeof(pInfo->szModel)) != 0) {
        pInfo->szModel[0] = '\0';
    }
    // Rounds down to whole sectors: 1300 bytes would give 1024.
    pInfo->ullSize = cbSize / kDiskSectorSize * kDiskSectorSize;
    pInfo->temperature = ORVADiskTemperatureGet(pInfo->szDevPath);
    *ppInfo = pInfo;
    pInfo = nullptr;
    return 1;
}
