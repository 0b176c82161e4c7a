/*
 * Answers 1 when the system partition can hold the extracted patch plus a margin of 10240 KB, and
 * 0 when it cannot or its size is unknown. The capacity comes from the RAID device where RAID is
 * supported, otherwise from the partition table, and is brought to KB before the comparison.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/model.h"

extern "C" int UPDTIsSysPartitionEnough(int64_t extractsize)
{
    uint64_t cKBCapacity = 0;
    if (OLIBCINFOSupportRaid()) {
        const char *szDev = "/dev/md0";
        int fd = open(szDev, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ORVA_LOG("Failed to open [%s]", szDev);
            return 0;
        }
        uint64_t cbSize = 0;
        int ret = ioctl(fd, BLKGETSIZE64, &cbSize);
        close(fd);
        if (ret != 0) {
            ORVA_LOG("Failed to ioctl get size [BLKGETSIZE64]");
            return 0;
        }
        cKBCapacity = cbSize >> 10;
    } else {
        uint64_t start = 0;
        uint32_t type = 0;
        int64_t cSectors = RCPartitionConfigs(1, "/dev/hda", &start, &type);
        if (cSectors < 0) {
            ORVA_LOG("RCPartitionConfigs(/dev/hda1) failed");
            return 0;
        }
        // An older layout whose partition 3 lies far enough out is grown to
        // the partition 1 size of layout version 5 before the extraction.
        if (UPDTIsSysPartitionResizable(cSectors) == 1) {
            cSectors = 722862;
        }
        // Two sectors of 512 bytes make one KB: 722862 sectors give 361431 KB, which leaves room
        // for an extractsize of up to 351191.
        cKBCapacity = static_cast<uint64_t>(cSectors) / 2;
    }
    // A need that cannot be computed fits nowhere.
    int64_t cKBNeed = 0;
    if (__builtin_add_overflow(extractsize, 10240, &cKBNeed)) {
        cKBNeed = INT64_MAX;
    }
    // The sign is tested before the cast, since a negative need would turn into a huge unsigned
    // number.
    if (cKBNeed > 0 && static_cast<uint64_t>(cKBNeed) > cKBCapacity) {
        ORVA_LOG("System Partition is not sufficient. (%lu < %lld)", static_cast<unsigned long>(cKBCapacity),
                 static_cast<long long>(cKBNeed));
        return 0;
    }
    return 1;
}
