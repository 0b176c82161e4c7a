/*
 * Carries version 2 AppleDouble data, converting it only when a side file is wanted.
 * EAConvertV2ToSideFile cuts the descriptor table to two entries and moves the Finder information
 * and the fork up behind it. Its result 1 means the source already has two entries;
 * EAICopyAdoubleV2 then closes both files and copies the source whole. A negative result removes
 * the destination.
 */
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

static const char kFunc[] = "EACopyAdoubleV2";

namespace {

int EAConvertV2ToSideFile(const char *szSrc, const char *szDst, int fdSrc, int fdDst)
{
    unsigned char header[EA_AD_HEADER_SIZE];
    ssize_t cb = pread(fdSrc, header, sizeof(header), 0);
    if (cb != (ssize_t)sizeof(header)) {
        int err = cb < 0 ? errno : 0;
        EA_LOG_FN(kFunc, "failed to read %s, reason=%s.\n", szSrc, strerror(err));
        return EAIResultOfErrno(err, 0);
    }
    int count = (header[24] << 8) | header[25];
    // Limits the table to the 13 entries desc can hold: a count of 20 is read as 13.
    if (count > 12) {
        count = 13;
    }
    // Decided before the first write; the caller makes the plain copy.
    if (count == 2) {
        // Already the two-entry form a side file has.
        return 1;
    }
    EAPutBE32(header + 4, EA_AD_VERSION_2);
    header[24] = 0;
    header[25] = 2;
    if (int rc = EAIWriteAt(fdDst, header, sizeof(header), 0)) {
        EA_LOG_FN(kFunc, "failed to write to %s, reason=%s.\n", szDst, strerror(errno));
        return rc;
    }
    unsigned char desc[13 * EA_AD_DESC_SIZE];
    size_t cbDesc = (size_t)count * EA_AD_DESC_SIZE;
    cb = pread(fdSrc, desc, cbDesc, EA_AD_HEADER_SIZE);
    if (cb != (ssize_t)cbDesc) {
        int err = cb < 0 ? errno : 0;
        EA_LOG_FN(kFunc, "failed to read %s, reason=%s.\n", szSrc, strerror(err));
        return EAIResultOfErrno(err, 0);
    }
    // The header was written with pwrite, which leaves the file position at 0, while the
    // descriptors go out through write.
    if (lseek(fdDst, EA_AD_HEADER_SIZE, SEEK_SET) < 0) {
        return -13;
    }
    uint32_t cbResource = 0;
    int rc = EAADWriteDescriptors(fdDst, desc, count, ORVA_EA_AD_FORM_TWO, &cbResource);
    if (rc != 0) {
        EA_LOG_FN(kFunc, "failed to write %s, reason=%s.\n", szDst, strerror(errno));
        return rc;
    }
    // Finder information and fork at the places their descriptors name.
    const struct {
        // The source offsets are fixed constants; only the fork's length comes from the
        // descriptors.
        uint64_t offSrc;
        uint64_t offDst;
        uint64_t cb;
    } pieces[] = {
        {EA_AD_AFP_FINDER_OFF, 50, EA_AD_FINDER_SIZE},
        {EA_AD_AFP_RESOURCE_OFF, 82, cbResource},
    };
    // Starts where the fork begins, so even with an empty fork the file keeps its full Finder
    // area.
    uint64_t cbEnd = 82;
    for (const auto &p : pieces) {
        // Here a source that ends early is accepted, unlike in the version 1 converter.
        EARange r = EAICopyRange(fdSrc, p.offSrc, fdDst, p.offDst, p.cb, true);
        if (r.rc != 0) {
            if (r.fWrite) {
                EA_LOG_FN(kFunc, "failed to write %s, reason=%s.\n", szDst, strerror(r.err));
            } else {
                EA_LOG_FN(kFunc, "failed to read %s, cRead=%d, cToRead=%d, reason=%s.\n", szSrc, (int)r.cRead,
                         (int)r.cToRead, strerror(r.err));
            }
            return r.rc;
        }
        // Only the fork adds to the end, by the bytes really copied: if 1000 are expected and the
        // source ends after 600, cbEnd is 682.
        if (p.offDst == 82) {
            cbEnd += r.cbDone;
        }
    }
    return EAIFinishDest(fdDst, cbEnd);
}

}  // namespace

int EAICopyAdoubleV2(const EAName &src, const EAName &dst, int mode)
{
    if (mode != ORVA_EA_AD_TO_SIDE_FILE) {
        // A version 2 side file already has the layout of a resource stream.
        return EAICopyFile(src, dst) == 0 ? 0 : -1;
    }
    int fdSrc = -1;
    int fdDst = -1;
    int rc = EAIOpenPair(src, dst, kFunc, &fdSrc, &fdDst);
    if (rc <= 0) {
        return rc;
    }
    rc = EAConvertV2ToSideFile(src.szPath, dst.szPath, fdSrc, fdDst);
    close(fdSrc);
    close(fdDst);
    // Both descriptors are closed by now, and EAICopyFile works from the names again.
    if (rc == 1) {
        return EAICopyFile(src, dst) == 0 ? 0 : -1;
    }
    if (rc < 0) {
        unlinkat(dst.fd, dst.szName, 0);
    }
    return rc;
}
