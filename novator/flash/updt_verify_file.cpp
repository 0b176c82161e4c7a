/*
 * Checks a written partition by reading image and device side by side and comparing them block by
 * block. The image sets the pace: its end finishes the loop, and device bytes beyond it are not
 * looked at. Each matching block also advances the shared patch counters, so verification shows in
 * the progress file.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "flash_internal.h"
#include "orva/errcheck.h"

namespace {

// Reads cb bytes unless the file ends first; the count read, or -1.
ssize_t ReadFull(int fd, unsigned char *pb, size_t cb)
{
    size_t cbDone = 0;
    // A single read may return less than asked, so this goes on until the buffer is full, the file
    // ends or an error other than an interruption occurs.
    while (cbDone < cb) {
        ssize_t cbRead = read(fd, pb + cbDone, cb - cbDone);
        if (cbRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (cbRead == 0) {
            break;
        }
        cbDone += static_cast<size_t>(cbRead);
    }
    return static_cast<ssize_t>(cbDone);
}

}  // namespace

extern "C" int UPDTVerifyFile(const char *szImage, const char *szDevice, int64_t cbExpected, size_t cbBlock)
{
    // An expected length of 0 is refused, so an empty image fails and is not taken as verified.
    if (szImage == nullptr || szDevice == nullptr || cbExpected == 0 || cbBlock == 0) {
        return -1;
    }
    int fdImage = open(szImage, O_RDONLY | O_CLOEXEC);
    if (fdImage < 0) {
        UPDT_SRC_FUNC_LOG("open [%s] error: (%d) %s.", szImage, errno, strerror(errno));
        return -1;
    }
    orva::ScopeExit closeImage([fdImage] { close(fdImage); });
    int fdDevice = open(szDevice, O_RDONLY | O_CLOEXEC);
    if (fdDevice < 0) {
        UPDT_SRC_FUNC_LOG("open [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
        return -1;
    }
    orva::ScopeExit closeDevice([fdDevice] { close(fdDevice); });
    // One allocation holds both buffers, the image's block first and the device's right behind it.
    unsigned char *pbBlocks = static_cast<unsigned char *>(malloc(2 * cbBlock));
    if (pbBlocks == nullptr) {
        UPDT_SRC_FUNC_LOG("malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(2 * cbBlock), errno, strerror(errno));
        return -1;
    }
    orva::ScopeExit freeBlocks([pbBlocks] { free(pbBlocks); });
    unsigned char *pbImage = pbBlocks;
    unsigned char *pbDevice = pbBlocks + cbBlock;

    int64_t cbVerified = 0;
    for (;;) {
        ssize_t cbRead = read(fdImage, pbImage, cbBlock);
        if (cbRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            UPDT_SRC_FUNC_LOG("read file [%s] error: (%d) %s.", szImage, errno, strerror(errno));
            return -1;
        }
        if (cbRead == 0) {
            break;
        }
        // A device that ends early sets no errno; clearing it keeps an older error out of the
        // message below.
        errno = 0;
        // Asks for as many bytes as the image gave, so a short last block is compared at its own
        // length.
        if (ReadFull(fdDevice, pbDevice, static_cast<size_t>(cbRead)) != cbRead) {
            UPDT_SRC_FUNC_LOG("read file [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
            return -1;
        }
        if (memcmp(pbImage, pbDevice, static_cast<size_t>(cbRead)) != 0) {
            UPDT_SRC_FUNC_LOG("compare file [%s] vs [%s] error at offset 0x%lld", szImage, szDevice,
                              static_cast<long long>(cbVerified));
            return -1;
        }
        cbVerified += cbRead;
        // PatchProgress maps the counters to 60 to 100 percent: 500000 of 1000000 bytes gives 80.
        // Unforced, it skips the write while the percent is unchanged.
        updt::g_cbPatchDone += cbRead;
        updt::PatchProgress(false);
    }
    // Catches an image whose length differs from what the caller expected, though every byte read
    // matched.
    if (cbVerified != cbExpected) {
        UPDT_SRC_FUNC_LOG("read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szImage,
                          static_cast<long long>(cbVerified), static_cast<long long>(cbExpected), errno,
                          strerror(errno));
        return -1;
    }
    return 0;
}
