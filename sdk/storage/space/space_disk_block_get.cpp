/*
 * Reads the space block at a fixed offset of a disk and decodes it into an ORVA_BLOCK.
 * ORVASpaceDiskBlockGet resolves the disk path, checks magic and version, then runs
 * ReadSpaceFields, ReadVgFields and ReadRaidList in that order. They share the file position of
 * one descriptor, so each must consume exactly the bytes of its part. The result is 1 for a
 * decoded block, 0 for a disk without one and -1 for a failure.
 */
#include <byteswap.h>
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

// Reads up to cb bytes, going on after partial reads: the bytes read.
ssize_t ReadFull(int fd, void *pBuf, size_t cb)
{
    size_t done = 0;
    while (done < cb) {
        ssize_t n = read(fd, static_cast<char *>(pBuf) + done, cb - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // An error or end of file after some bytes shows up as a short count; 0 or -1 comes
            // back when nothing was read. Callers therefore compare the result with the full size.
            return done > 0 ? static_cast<ssize_t>(done) : n;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// One text field of cb bytes, cut so that the terminator fits.
bool ReadText(int fd, char *szText, size_t cb)
{
    ssize_t n = ReadFull(fd, szText, cb);
    if (n != static_cast<ssize_t>(cb)) {
        ORVA_LOG("Failed to orva-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                 static_cast<int>(cb));
        // A short read may leave a piece without terminator in the field, so it is emptied.
        szText[0] = '\0';
        return false;
    }
    szText[cb - 1] = '\0';
    return true;
}

// One 32-bit big-endian integer; with fEitherOrder also one stored the
// other way round (its most significant byte is then not zero).
bool ReadInt(int fd, uint32_t *pValue, bool fEitherOrder)
{
    unsigned char raw[4];
    ssize_t n = ReadFull(fd, raw, sizeof(raw));
    if (n != static_cast<ssize_t>(sizeof(raw))) {
        ORVA_LOG("Failed to orva-block int: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                 static_cast<int>(sizeof(raw)));
        *pValue = 0;
        return false;
    }
    uint32_t v = static_cast<uint32_t>(raw[0]) << 24 | static_cast<uint32_t>(raw[1]) << 16 |
                 static_cast<uint32_t>(raw[2]) << 8 | raw[3];
    // A 2 stored as 02 00 00 00 reads as 0x02000000; its top byte is not zero, so it is swapped to
    // 2. This works for values below 0x01000000, as a larger one in the right order would be
    // swapped too.
    if (fEitherOrder && (v >> 24) != 0) {
        v = bswap_32(v);
    }
    *pValue = v;
    return true;
}

bool ReadSpaceFields(int fd, ORVA_BLOCK *pBlock, uint32_t version)
{
    // The && chains follow the order of the fields on the disk and stop at the first failure.
    // Version 4 adds the UUID and the description, versions 3 and 4 the opaque value; in older
    // blocks these members keep their reset state.
    bool fOk = ReadInt(fd, &pBlock->spaceType, version == 1) &&
               ReadText(fd, pBlock->szReference, sizeof(pBlock->szReference));
    if (fOk && version == 4) {
        fOk = ReadText(fd, pBlock->szUuid, sizeof(pBlock->szUuid)) &&
              ReadText(fd, pBlock->szDescription, sizeof(pBlock->szDescription));
    }
    if (fOk && version >= 3) {
        fOk = ReadInt(fd, &pBlock->opaque, false);
    }
    if (!fOk) {
        ORVA_LOG("failed to read space info from disk orvablock");
    }
    return fOk;
}

bool ReadVgFields(int fd, ORVA_BLOCK *pBlock, uint32_t version)
{
    uint32_t fHasVg = 0, pvCount = 0;
    bool fOk = ReadInt(fd, &fHasVg, version == 1) && ReadText(fd, pBlock->szVgPath, sizeof(pBlock->szVgPath)) &&
               ReadText(fd, pBlock->szVgUuid, sizeof(pBlock->szVgUuid)) && ReadInt(fd, &pvCount, version == 1);
    if (!fOk) {
        ORVA_LOG("failed to read LVM info into disk orvablock");
        return false;
    }
    // The integers reach the block once all four reads have worked. The texts are in it before
    // that, so a failure depends on the caller's reset to clear them.
    pBlock->fHasVg = fHasVg;
    pBlock->designedPVCount = pvCount;
    return true;
}

bool ReadRaidList(int fd, ORVA_BLOCK *pBlock, uint32_t version)
{
    // The offset serves the limit alone: the later the list starts, the fewer UUIDs are allowed.
    // The reads themselves go on from the current file position.
    const off_t listOffset = version == 4 ? orva::space::kBlockListV4
                             : version == 3 ? orva::space::kBlockListV3 : orva::space::kBlockListV2;
    uint32_t count = 0;
    // A damaged or hostile count must not make us read and keep without end.
    bool fOk = ReadInt(fd, &count, false) && count <= orva::space::BlockMaxUuids(listOffset);
    for (uint32_t i = 0; fOk && i < count; i++) {
        char szUuid[orva::space::kBlockUuidSize];
        fOk = ReadText(fd, szUuid, sizeof(szUuid)) && OLIBCSzListPush(&pBlock->pslRaidUuids, szUuid) >= 0;
    }
    if (!fOk) {
        ORVA_LOG("failed to read RAID Count from disk orvablock");
    }
    return fOk;
}

}  // namespace

extern "C" int ORVASpaceDiskBlockGet(const char *szPath, ORVA_BLOCK *pBlock)
{
    if (szPath == nullptr || pBlock == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char szDisk[64];
    if (orva::space::BlockDiskPath(szPath, szDisk, sizeof(szDisk)) != 0) {
        return -1;
    }
    // From here on a failure leaves the caller an empty block. The returns above leave the block
    // as it was passed in.
    ORVASpaceBlockReset(pBlock);
    int fd = open(szDisk, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("Failed to open path: %s, errno=%m", szDisk);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    if (lseek(fd, orva::space::kBlockOffset, SEEK_SET) != orva::space::kBlockOffset) {
        ORVA_LOG("lseek failed: %s,  msg:%m", szDisk);
        return -1;
    }
    char szMagic[sizeof(pBlock->szMagic)];
    ssize_t n = ReadFull(fd, szMagic, sizeof(szMagic));
    if (n != static_cast<ssize_t>(sizeof(szMagic))) {
        ORVA_LOG("Failed to orva-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                 static_cast<int>(sizeof(szMagic)));
        ORVA_LOG("failed to read orvablock into %s", szDisk);
        return -1;
    }
    // Bounded by the field size, because the magic read from the disk need not be terminated. A
    // mismatch is an ordinary answer and no error.
    if (strncmp(szMagic, ORVA_SPACE_BLOCK_MAGIC, sizeof(szMagic)) != 0) {
        return 0;
    }
    uint32_t version = 0;
    if (!ReadInt(fd, &version, true)) {
        ORVA_LOG("failed to write orvablock into %s", szDisk);
        return -1;
    }
    // The magic with version 0 also counts as no block.
    if (version == 0) {
        return 0;
    }
    if (version > 4) {
        ORVA_LOG("bad orvablock version %d of %s", static_cast<int>(version), szDisk);
        return -1;
    }
    // Stored after the checks, so the results for no block and for a bad version hand out a block
    // without magic.
    memcpy(pBlock->szMagic, szMagic, sizeof(szMagic));
    pBlock->version = version;
    // Version 1 ends after the group fields and has no UUID list.
    bool fOk = ReadSpaceFields(fd, pBlock, version) && ReadVgFields(fd, pBlock, version) &&
               (version == 1 || ReadRaidList(fd, pBlock, version));
    if (!fOk) {
        ORVA_LOG("failed to write orvablock into %s", szDisk);
        // Nothing half read is handed out.
        ORVASpaceBlockReset(pBlock);
        return -1;
    }
    return 1;
}
