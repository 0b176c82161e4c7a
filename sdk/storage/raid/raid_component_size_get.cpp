/*
 * Finds the component size of an md array, in KiB, from an open descriptor. The descriptor's
 * device number selects the array's sysfs entry, whose text is then converted. Failures return 0,
 * as does a value that is not positive, so 0 means the size is unknown.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

namespace {
constexpr ssize_t kReadMax = 50;
}

uint64_t ORVARaidIComponentSizeGet(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        RAID_DLOG("Failed to fstat, errno=%m");
        return 0;
    }
    char szFile[96];
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    const int mdpMajor = ORVARaidIMdpMajorGet();
    // Partitionable arrays take 64 minors each, so minor 128 belongs to md_d2. Other arrays use
    // the minor as their number, and a negative mdpMajor also leads there.
    if (mdpMajor >= 0 && maj == static_cast<unsigned>(mdpMajor)) {
        snprintf(szFile, sizeof(szFile), "/sys/block/md_d%u/md/component_size", min / 64);
    } else {
        snprintf(szFile, sizeof(szFile), "/sys/block/md%u/md/component_size", min);
    }
    int fdSize = open(szFile, O_RDONLY | O_CLOEXEC);
    if (fdSize < 0) {
        RAID_DLOG("Failed to open %s, errno=%m", szFile);
        return 0;
    }
    // The extra byte leaves room for the terminator that strtoll needs.
    char szText[kReadMax + 1];
    ssize_t cb = read(fdSize, szText, kReadMax);
    close(fdSize);
    // A full read may have cut the number.
    if (cb <= 0 || cb == kReadMax) {
        return 0;
    }
    szText[cb] = '\0';
    long long kib = strtoll(szText, nullptr, 10);
    return kib > 0 ? static_cast<uint64_t>(kib) : 0;
}
