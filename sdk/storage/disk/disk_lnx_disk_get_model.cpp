/*
 * Gets a disk's model text in two ways: it asks the drive for its ATA identify block and, if the
 * drive refuses, reads the model file in sysfs. Once the arguments are accepted, szModel is a
 * terminated text on every return.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "disk_internal.h"
#include "orva/disk.h"
#include "orva/errcheck.h"

namespace {
constexpr unsigned char kAtaIdentifyDevice = 0xEC;
}  // namespace

extern "C" int ORVADiskLnxDiskGetModel(const char *szPath, char *szModel, int cbModel)
{
    if (szPath == nullptr || szModel == nullptr || cbModel < 1) {
        ORVA_LOG("Bad parameters.");
        return -1;
    }
    szModel[0] = '\0';
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        ORVA_LOG("Failed to open %s. %d (%s)", szPath, err, strerror(err));
        return -1;
    }
    // Drive-command block: command, sector number, feature, sector count,
    // then the 512 bytes of identify data.
    unsigned char rgCmd[4 + kDiskSectorSize] = {kAtaIdentifyDevice, 0, 0, 1};
    // The answer comes back in the same buffer, so the identify data starts after the four command
    // bytes.
    int ret = ioctl(fd, HDIO_DRIVE_CMD, rgCmd);
    close(fd);
    if (ret == 0) {
        ORVADiskIModelFromIdentify(rgCmd + 4, szModel, static_cast<size_t>(cbModel));
        return 0;
    }

    // Disks that take no ATA commands: the model the kernel publishes.
    const char *szSlash = strrchr(szPath, '/');
    // "/dev/sda" leads to "/sys/block/sda/device/model". Partitions have no entry directly under
    // "/sys/block", so this way works for whole disks only.
    const char *szName = szSlash != nullptr ? szSlash + 1 : szPath;
    char szFile[512];
    snprintf(szFile, sizeof(szFile), "/sys/block/%s/device/model", szName);
    FILE *fp = fopen(szFile, "re");
    if (fp == nullptr) {
        ORVA_LOG("Failed to open %s", szFile);
        return -1;
    }
    orva::ScopeExit closeFp([fp] { fclose(fp); });
    if (fgets(szModel, cbModel, fp) == nullptr) {
        // After a read error the buffer's content is not defined, so it is emptied again.
        szModel[0] = '\0';
        ORVA_LOG("Failed get disk model");
        return -1;
    }
    // Without a newline strcspn gives the text's length, and the terminator is just written over
    // itself.
    szModel[strcspn(szModel, "\n")] = '\0';
    return 0;
}
