/*
 * Converts version 1 AppleDouble data between a five-entry resource stream and a two-entry side
 * file. EAICopyAdoubleV1 opens the pair, and EAConvertV1 writes the header, the descriptors and
 * the data in that order, since the fork's length is known only from the descriptors. A conversion
 * that fails with a negative result has its destination removed.
 */
#include <errno.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "orva/ea.h"

namespace {

int EAReadAt(int fd, unsigned char *pb, size_t cb, uint64_t off)
{
    ssize_t r = pread(fd, pb, cb, (off_t)off);
    // Anything but a full read fails; a short one passes 0 as its errno.
    return r == (ssize_t)cb ? 0 : EAIResultOfErrno(r < 0 ? errno : 0, 0);
}

int EAConvertV1(int fdSrc, int fdDst, int mode)
{
    unsigned char header[EA_AD_HEADER_SIZE];
    int rc = EAReadAt(fdSrc, header, sizeof(header), 0);
    if (rc != 0) {
        return rc;
    }
    bool fToSide = mode == ORVA_EA_AD_TO_SIDE_FILE;
    // A version 1 resource stream has 5 descriptors; a side file 13.
    int cSrcDesc = fToSide ? 5 : 13;
    // Sized for the larger table of 13; the smaller one fills only its first 5 entries.
    unsigned char desc[13 * EA_AD_DESC_SIZE];
    rc = EAReadAt(fdSrc, desc, (size_t)cSrcDesc * EA_AD_DESC_SIZE, EA_AD_HEADER_SIZE);
    if (rc != 0) {
        return rc;
    }
    EAPutBE32(header + 4, fToSide ? EA_AD_VERSION_2 : EA_AD_VERSION_1);
    // Bytes 24 and 25 hold the big-endian entry count.
    header[24] = 0;
    header[25] = fToSide ? 2 : 5;
    if ((rc = EAIWriteAt(fdDst, header, sizeof(header), 0)) != 0) {
        return rc;
    }
    // The header of 26 bytes and two descriptors of 12 end at 50, where the data of the two-entry
    // form begins.
    uint64_t offData = 50;
    if (!fToSide) {
        // Id, offset and length of the three entries the five-entry form has before the two taken
        // from the source. Their length is 0.
        static const uint32_t fixed[3][3] = {{3, 86, 0}, {4, 341, 0}, {7, 541, 0}};
        unsigned char out[3 * EA_AD_DESC_SIZE];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EAPutBE32(out + i * EA_AD_DESC_SIZE + j * 4, fixed[i][j]);
            }
        }
        if ((rc = EAIWriteAt(fdDst, out, sizeof(out), EA_AD_HEADER_SIZE)) != 0) {
            return rc;
        }
        offData = EA_AD_V1_DATA_OFF;
    }
    off_t offDesc = EA_AD_HEADER_SIZE + (fToSide ? 0 : 3 * EA_AD_DESC_SIZE);
    // EAIWriteAt does not move the file position, but EAADWriteDescriptors writes at it, so it
    // must be set here.
    if (lseek(fdDst, offDesc, SEEK_SET) < 0) {
        return -13;
    }
    uint32_t cbResource = 0;
    if ((rc = EAADWriteDescriptors(fdDst, desc, cSrcDesc, fToSide ? ORVA_EA_AD_FORM_TWO : ORVA_EA_AD_FORM_FIVE,
                                   &cbResource)) != 0) {
        return rc;
    }
    // The data follows the source's descriptors: Finder information, then
    // the fork. In the five-entry form the bytes up to 557 stay zero.
    uint64_t offSrc = fToSide ? EA_AD_V1_DATA_OFF : EA_AD_V1_SIDE_DATA_OFF;
    EARange r = EAICopyRange(fdSrc, offSrc, fdDst, offData, EA_AD_FINDER_SIZE, false);
    if (r.rc == 0) {
        // The source must hold the full cbResource bytes; with fShortIsEnd false, a fork that ends
        // early fails the conversion.
        r = EAICopyRange(fdSrc, offSrc + EA_AD_FINDER_SIZE, fdDst, offData + EA_AD_FINDER_SIZE, cbResource, false);
    }
    if (r.rc != 0) {
        return r.rc;
    }
    // A fork of 1000 bytes ends the side file at 50 + 32 + 1000 = 1082.
    return EAIFinishDest(fdDst, offData + EA_AD_FINDER_SIZE + cbResource);
}

}  // namespace

int EAICopyAdoubleV1(const EAName &src, const EAName &dst, int mode)
{
    if (mode == ORVA_EA_AD_PLAIN || mode == ORVA_EA_AD_PLAIN_CHECKED) {
        return EAICopyFile(src, dst) == 0 ? 0 : -1;
    }
    if (mode != ORVA_EA_AD_TO_SIDE_FILE && mode != ORVA_EA_AD_TO_STREAM) {
        return -1;
    }
    int fdSrc = -1;
    int fdDst = -1;
    int rc = EAIOpenPair(src, dst, nullptr, &fdSrc, &fdDst);
    // Both descriptors are open only after a result of 1, so there is nothing to close here.
    if (rc <= 0) {
        return rc;
    }
    rc = EAConvertV1(fdSrc, fdDst, mode);
    close(fdSrc);
    close(fdDst);
    if (rc < 0) {
        unlinkat(dst.fd, dst.szName, 0);
    }
    return rc;
}
