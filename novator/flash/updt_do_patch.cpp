/*
 * Writes the images of all partitions marked fneedupdate to flash. Negative balances are settled
 * first, then the images are checked and the progress total is summed, all before the first erase.
 * Each partition is then resized, erased, written and verified, with up to three tries, and its
 * entry in the flash directory is changed last. The first partition that fails ends the run with
 * -1, while those before it stay updated.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "flash_internal.h"
#include "orva/errcheck.h"

namespace {

// Signed size type to match the %zd in the messages.
constexpr ssize_t kAttempts = 3;

void ImagePath(const PATCHINFO *pInfo, char *szPath, size_t cbPath)
{
    snprintf(szPath, cbPath, "%s/%s", gszUpdDir, pInfo->file);
}

// Every image to write must be there before the first partition is
// erased: a partition erased without its image has nothing to take its
// place when the run goes on without a backup.
bool ImagesReadable()
{
    for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
        if (gPatchInfo[i].fneedupdate != 1) {
            continue;
        }
        char szPath[512];
        ImagePath(&gPatchInfo[i], szPath, sizeof(szPath));
        int fd = open(szPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            syslog(LOG_ERR, "%s(%d): cannot read [%s] for partition [%s], errno = %d", "UPDTDoPatch", __LINE__, szPath,
                   gPatchInfo[i].part, errno);
            return false;
        }
        close(fd);
    }
    return true;
}

}  // namespace

extern "C" int UPDTDoPatch(const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords <= 0) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    // Must come before the image check and the total: resizing sets fneedupdate on partitions that
    // move or change size, and those have to be rewritten from their images too.
    if (UPDTHasNegativeBalance(gPatchInfo, gnPatchInfo) == 1) {
        UPDT_FUNC_LOG("NEED RESIZE THE PARTITION");
        if (ErrUPDTAdjustPartitionSize(gPatchInfo, gnPatchInfo) < 0) {
            UPDT_FUNC_LOG("fail to resize");
            return -1;
        }
    }
    if (!ImagesReadable()) {
        return -1;
    }

    int64_t cbBefore = 0;
    updt::g_cbPatchTotal = 0;
    for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
        if (gPatchInfo[i].fneedupdate == 1) {
            // Counted twice, once for writing and once for reading back. Images of 1000000 and
            // 500000 bytes give a total of 3000000.
            updt::g_cbPatchTotal += 2 * static_cast<int64_t>(gPatchInfo[i].datalen);
        }
    }

    for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
        PATCHINFO *pInfo = &gPatchInfo[i];
        if (pInfo->fneedupdate != 1) {
            syslog(LOG_ERR, "%s: skip updating [%s]", __func__, pInfo->part);
            continue;
        }
        const char *szDevice = SzUPDTGetDeviceByName(pInfo->part);
        if (szDevice == nullptr) {
            UPDT_FUNC_LOG("fail to get device path");
            return -1;
        }
        // The new start and size are set before the erase and the write, which work on the device
        // by its path.
        if (ORVAMTDModifyPartitionSize(szDevice, pInfo->start, pInfo->size) < 0) {
            syslog(LOG_ERR, "%s: ORVAMTDModifyPartitionSize() fail", __func__);
            return -1;
        }
        char szImage[512];
        ImagePath(pInfo, szImage, sizeof(szImage));
        bool fDone = false;
        for (ssize_t attempt = 0; attempt < kAttempts && !fDone; attempt++) {
            // A retry takes back the bytes counted by the failed try. With the images above, the
            // second partition starts each try at 2000000 of 3000000, which is 86 percent.
            updt::g_cbPatchDone = cbBefore;
            updt::PatchProgress(true);
            if (ORVAMTDUnlockPartition(szDevice) < 0) {
                syslog(LOG_ERR, "%s: unlock [%s] fail", __func__, szDevice);
                // A failed unlock, erase or copy uses up one of the three tries, and the next try
                // starts again with the unlock.
                continue;
            }
            UPDT_SRC_FUNC_LOG("Try to Erase MTD Partition(%s), [%zd/%d]...", szDevice, attempt, static_cast<int>(kAttempts));
            if (ORVAMTDErasePartition(szDevice) < 0) {
                syslog(LOG_ERR, "%s: ORVAMTDErasePartition() fail", __func__);
                continue;
            }
            UPDT_SRC_FUNC_LOG("Try to Write MTD Partition(%s), [%zd/%d]...", szDevice, attempt, static_cast<int>(kAttempts));
            if (UPDTCopyFile(szImage, szDevice, pInfo->datalen, 16384) < 0) {
                continue;
            }
            UPDT_SRC_FUNC_LOG("Try to Verify MTD Partition(%s), [%zd/%d]...", szDevice, attempt, static_cast<int>(kAttempts));
            fDone = UPDTVerifyFile(szImage, szDevice, pInfo->datalen, 8192) == 0;
        }
        if (!fDone) {
            UPDT_SRC_FUNC_LOG("Try to Update [%s] %zd counts failed ...", szDevice, kAttempts);
            return -1;
        }

        MTD_FIS_ENTRY entry;
        // Zeroed first and copied one byte short of the field, so the name is always terminated.
        memset(&entry, 0, sizeof(entry));
        strncpy(entry.name, pInfo->part, sizeof(entry.name) - 1);
        entry.flash_base = pInfo->start;
        entry.size = pInfo->size;
        entry.data_length = pInfo->datalen;
        // Reached only after a successful verify, so the directory never gets the new start, size
        // and length for content that failed to verify.
        if (ORVAMTDModifyFISEntry(gszDevMtdPartition, &entry) < 0) {
            syslog(LOG_ERR, "%s: ORVAMTDModifyFISEntry() fail", __func__);
            return -1;
        }
        syslog(LOG_ERR, "%s: Finish updating [%s]", __func__, pInfo->part);
        // Only finished partitions are added, which makes this the starting point for the next
        // one.
        cbBefore += 2 * static_cast<int64_t>(pInfo->datalen);
    }
    return 0;
}
