/*
 * Writes one space block to a list of disks, in the version 4 layout whatever version the block
 * carries. ORVASpaceDiskBlockSet checks the UUID count first, then takes the disks in turn:
 * resolve the path, seek to the fixed offset, write the fields with WriteBlock, sync and close.
 * Null entries and members of arrays numbered above 100 are passed over. Another failure ends the
 * loop with -1, leaving earlier disks written and later ones untouched.
 */
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

// Whether the disk is a whole-disk member of an array numbered above 100,
// whose members the block must not touch.
bool IsHighArrayMember(const char *szPath)
{
    glob_t g;
    // glob also returns non-zero when nothing matches: without arrays there is no member.
    if (glob("/sys/block/md*", 0, nullptr, &g) != 0) {
        return false;
    }
    orva::ScopeExit freeGlob([&] { globfree(&g); });
    // sysfs names members without the folder: "/dev/sda" in md127 is looked up as
    // "/sys/block/md127/md/dev-sda". A member partition appears there under its own name and does
    // not match the disk.
    const char *szName = strncmp(szPath, "/dev/", 5) == 0 ? szPath + 5 : szPath;
    for (size_t i = 0; i < g.gl_pathc; i++) {
        const char *szNum = g.gl_pathv[i] + strlen("/sys/block/md");
        if (orva::space::ParseInt(szNum) <= 100) {
            continue;
        }
        char szMember[512];
        int cb = snprintf(szMember, sizeof(szMember), "%s/md/dev-%s", g.gl_pathv[i], szName);
        struct stat st;
        // The existence of the entry is the whole answer, so lstat is enough. A path that was cut
        // by snprintf is not looked up.
        if (cb > 0 && cb < static_cast<int>(sizeof(szMember)) && lstat(szMember, &st) == 0) {
            return true;
        }
    }
    return false;
}

bool WriteField(int fd, const void *pData, size_t cb)
{
    size_t done = 0;
    while (done < cb) {
        ssize_t n = write(fd, static_cast<const char *>(pData) + done, cb - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as a failure, as going on could loop without end.
        if (n <= 0) {
            ORVA_LOG("Failed to write string: ret = %d(total should be %d), errno=%m",
                     static_cast<int>(n < 0 ? n : static_cast<ssize_t>(done)), static_cast<int>(cb));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A text in its field: NUL-padded, cut so that the terminator fits.
bool WriteText(int fd, const char *szText, size_t cbField)
{
    // cbField must lie between 1 and 512, the size of this buffer. As it starts zeroed, "md2" in a
    // field of 8 bytes goes out as three characters and five NULs.
    char buf[512] = {};
    size_t cb = strnlen(szText, cbField - 1);
    memcpy(buf, szText, cb);
    return WriteField(fd, buf, cbField);
}

bool WriteInt(int fd, uint32_t value)
{
    // Most significant byte first, as ReadInt expects: 4 is written as 00 00 00 04.
    const unsigned char raw[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return WriteField(fd, raw, sizeof(raw));
}

bool WriteBlock(int fd, const ORVA_BLOCK &b)
{
    // There are no tags or gaps between the fields, so order and sizes must match what the reader
    // takes for version 4. A change here needs the same change there and a new version number.
    if (!(WriteText(fd, b.szMagic, sizeof(b.szMagic)) && WriteInt(fd, 4) && WriteInt(fd, b.spaceType) &&
          WriteText(fd, b.szReference, sizeof(b.szReference)) && WriteText(fd, b.szUuid, sizeof(b.szUuid)) &&
          WriteText(fd, b.szDescription, sizeof(b.szDescription)) && WriteInt(fd, b.opaque))) {
        ORVA_LOG("failed to write space info into disk orvablock");
        return false;
    }
    // A missing list is written as count 0. Entries of a longer, earlier list may stay on the disk
    // behind the new ones; the reader stops at the count and does not see them.
    const int nUuids = b.pslRaidUuids != nullptr ? b.pslRaidUuids->nItem : 0;
    bool fOk = WriteInt(fd, b.fHasVg) && WriteText(fd, b.szVgPath, sizeof(b.szVgPath)) &&
               WriteText(fd, b.szVgUuid, sizeof(b.szVgUuid)) && WriteInt(fd, b.designedPVCount) &&
               WriteInt(fd, static_cast<uint32_t>(nUuids));
    for (int i = 0; fOk && i < nUuids; i++) {
        fOk = WriteText(fd, b.pslRaidUuids->item[i], orva::space::kBlockUuidSize);
    }
    if (!fOk) {
        ORVA_LOG("failed to write LVM info into disk orvablock");
    }
    return fOk;
}

}  // namespace

extern "C" int ORVASpaceDiskBlockSet(const OLIBSZLIST *pslDisks, const ORVA_BLOCK *pBlock)
{
    if (pslDisks == nullptr || pBlock == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // A longer list would run over the first partition of older layouts.
    if (pBlock->pslRaidUuids != nullptr &&
        pBlock->pslRaidUuids->nItem > static_cast<int>(orva::space::BlockMaxUuids(orva::space::kBlockListV4))) {
        ORVA_LOG("failed to write LVM info into disk orvablock");
        return -1;
    }
    for (int i = 0; i < pslDisks->nItem; i++) {
        const char *szPath = pslDisks->item[i];
        if (szPath == nullptr) {
            ORVA_LOG("BAD PARAMETERS");
            continue;
        }
        if (IsHighArrayMember(szPath)) {
            continue;
        }
        char szDisk[64];
        if (orva::space::BlockDiskPath(szPath, szDisk, sizeof(szDisk)) != 0) {
            return -1;
        }
        int fd = open(szDisk, O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            ORVA_LOG("Failed to open path: %s, errno=%m", szDisk);
            return -1;
        }
        // Covers the return after a failed seek; once fd is -1 it does nothing.
        orva::ScopeExit closeFd([&fd] {
            if (fd >= 0) {
                close(fd);
            }
        });
        if (lseek(fd, orva::space::kBlockOffset, SEEK_SET) != orva::space::kBlockOffset) {
            ORVA_LOG("lseek failed: %s,  msg:%m", szDisk);
            return -1;
        }
        // A block lost at a power cut would drop the space from a rebuilt
        // map, so each disk is synced and its close checked.
        bool fOk = WriteBlock(fd, *pBlock) && fsync(fd) == 0;
        int fdClose = fd;
        // Cleared before the close, so that the guard does not close the same number again; by
        // then it could belong to a file opened elsewhere in the process.
        fd = -1;
        if (close(fdClose) != 0) {
            fOk = false;
        }
        if (!fOk) {
            ORVA_LOG("failed to write orvablock into %s", szDisk);
            return -1;
        }
    }
    // Also reached with an empty list or when all disks were passed over, so 0 does not prove that
    // a block was written.
    return 0;
}
