/*
 * Goes from a share path to its volume path, from there to the list of spaces, and writes to a
 * sysfs file of each RAID 5 or 6 array found. The first failed write ends the whole walk, and
 * arrays changed before it keep their new value.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/space.h"
#include "shareset_internal.h"

namespace {

// The file is written directly: no shell ever sees the path.
int WriteZero(const char *szFile)
{
    // There is no O_CREAT, so an array without this file is an error.
    const int fd = open(szFile, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const ssize_t cb = write(fd, "0\n", 2);
    // close() may change errno, so the write's own value is kept for the caller.
    const int errWrite = errno;
    const int retClose = close(fd);
    if (cb != 2) {
        // A short write sets no errno: cb == 1 reports EIO, while cb == -1 restores the saved
        // error.
        errno = cb < 0 ? errWrite : EIO;
        return -1;
    }
    return retClose;
}

}  // namespace

int ShareWriteBioDisable(const char *szSharePath)
{
    if (szSharePath == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char szVolPath[128];
    if (ORVAShareVolPathGet(szSharePath, szVolPath, sizeof(szVolPath)) != 0) {
        ORVA_LOG("can't get volume path of share:[%s] ", szSharePath);
        return -1;
    }
    ORVASPACEFILTER filter;
    memset(&filter, 0, sizeof(filter));
    filter.szReference = szVolPath;
    ORVASPACEINFO *pList = nullptr;
    // An empty list is a failure too, since no array could be reached through it.
    if (ORVASpaceInfoEnum(&filter, &pList) <= 0 || pList == nullptr) {
        ORVA_LOG("Failed to get space info of path[%s]", szVolPath);
        ORVASpaceInfoFree(pList);
        return -1;
    }
    int ret = 0;
    // The test of ret carries the inner break out of this loop as well.
    for (const ORVASPACEINFO *pSpace = pList; pSpace != nullptr && ret == 0; pSpace = pSpace->pNext) {
        for (const ORVARAIDLIST *pRaid = pSpace->pRaidList; pRaid != nullptr; pRaid = pRaid->pNext) {
            const RAID_INFO *pInfo = pRaid->pInfo;
            if (pInfo == nullptr || (pInfo->level != ORVA_RAID_LEVEL_5 && pInfo->level != ORVA_RAID_LEVEL_6)) {
                continue;
            }
            char szFile[64];
            // An mdNum of 2 gives "/sys/block/md2/md/writebio". Even an int of eleven characters
            // makes only 36, so 64 bytes are enough.
            snprintf(szFile, sizeof(szFile), "/sys/block/md%d/md/writebio", pInfo->mdNum);
            if (WriteZero(szFile) != 0) {
                ORVA_LOG("Failed to modify [%s]", szFile);
                ret = -1;
                break;
            }
        }
    }
    ORVASpaceInfoFree(pList);
    return ret;
}
