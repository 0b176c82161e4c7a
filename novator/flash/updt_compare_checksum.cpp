/*
 * Tells whether a flash device already holds an image by comparing cksum results. The device is
 * summed whole, so the image is copied to a temporary file and padded to the device's size before
 * it is summed too. Equal sums give 0 and different ones 1.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "flash_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace {

// Appends cbPad bytes 0xFF, as the erased flash after an image holds them.
bool Pad(const char *szPath, uint64_t cbPad)
{
    FILE *fp = fopen(szPath, "ae");
    if (fp == nullptr) {
        return false;
    }
    unsigned char rgbFF[8192];
    memset(rgbFF, 0xFF, sizeof(rgbFF));
    bool fOk = true;
    while (cbPad > 0 && fOk) {
        size_t cb = cbPad < sizeof(rgbFF) ? static_cast<size_t>(cbPad) : sizeof(rgbFF);
        fOk = fwrite(rgbFF, 1, cb, fp) == cb;
        cbPad -= cb;
    }
    // fclose comes first in the test so that the file is closed even after a failed write; it also
    // reports data that could not be flushed.
    return fclose(fp) == 0 && fOk;
}

}  // namespace

extern "C" int UPDTCompareChecksum(const PATCHINFO *pInfo, int mtd)
{
    if (pInfo == nullptr || pInfo->file == nullptr) {
        return -1;
    }
    char szDevice[32];
    snprintf(szDevice, sizeof(szDevice), "%s%d", "/dev/mtd", mtd);
    // UPDTGetChecksum fills 16 bytes in both buffers, so neither may be smaller.
    char szDevSum[16];
    char szDevSize[16];
    if (UPDTGetChecksum(szDevice, szDevSum, szDevSize) < 0) {
        return -1;
    }

    char szTemp[] = "/tmp/imgbuff.XXXXXX";
    int fd = mkstemp(szTemp);
    if (fd < 0) {
        // No copy means no comparison: the boot loader is rewritten.
        ORVA_LOG("fail to copy Image (%s) to a temp file. errno=%d", pInfo->file, errno);
        return 1;
    }
    close(fd);
    // From here every return removes the temporary file.
    orva::ScopeExit removeTemp([&szTemp] { unlink(szTemp); });

    const char *rgszArgv[] = {"/bin/cp", pInfo->file, szTemp, nullptr};
    int status = OLIBCProcExecv("/bin/cp", const_cast<char *const *>(rgszArgv), 1);
    if (status != 0) {
        ORVA_LOG("fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d", pInfo->file, status);
        // A copy that could not run or was killed counts as failed too.
        return status > 0 ? status : 1;
    }

    // A device of 262144 bytes and an image of 200000 need 62144 bytes of padding, written as
    // seven blocks of 8192 and one of 4800. An image larger than the device gets none.
    int64_t cbPad = static_cast<int64_t>(strtoull(szDevSize, nullptr, 10)) - static_cast<int64_t>(pInfo->datalen);
    if (!Pad(szTemp, cbPad > 0 ? static_cast<uint64_t>(cbPad) : 0)) {
        ORVA_LOG("fail to pad the copy of Image (%s). errno=%d", pInfo->file, errno);
        return 1;
    }
    char szImgSum[16];
    char szImgSize[16];
    if (UPDTGetChecksum(szTemp, szImgSum, szImgSize) < 0) {
        return 0;
    }
    return strcmp(szDevSum, szImgSum) == 0 ? 0 : 1;
}
