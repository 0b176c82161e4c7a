/*
 * Tells ext4 from ext3 by reading the superblock straight from the device, without mounting it.
 * The magic number is tested first, because the feature word means nothing on another file system.
 * Each failure, a foreign magic included, returns -1.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/fs.h"

namespace {

constexpr off_t kSuperblockOffset = 1024;
constexpr size_t kSuperblockRead = 256;
constexpr size_t kMagicOffset = 56;        // 16-bit little-endian
constexpr size_t kIncompatOffset = 96;     // 32-bit little-endian
constexpr unsigned kExtMagic = 0xEF53;
constexpr uint32_t kIncompatExtents = 0x40;

}  // namespace

extern "C" int ORVAGetExtType(const char *szDev)
{
    if (szDev == nullptr) {
        ORVA_LOG("bad parameter");
        return -1;
    }
    int fd = open(szDev, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("open failed: [%s], msg:%s", szDev, strerror(errno));
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    if (lseek(fd, kSuperblockOffset, SEEK_SET) < 0) {
        ORVA_LOG("lseek failed, msg:%s", strerror(errno));
        return -1;
    }
    unsigned char rgSb[kSuperblockRead];
    // A short read does not set errno, so clearing it keeps an older error out of the message.
    errno = 0;
    ssize_t cb = read(fd, rgSb, sizeof(rgSb));
    if (cb != static_cast<ssize_t>(sizeof(rgSb))) {
        ORVA_LOG("read failed, msg:%s", strerror(errno));
        return -1;
    }
    // Bytes 0x53 and 0xEF, in disk order, give 0xEF53 on a host of either byte order.
    unsigned magic = rgSb[kMagicOffset] | (rgSb[kMagicOffset + 1] << 8);
    if (magic != kExtMagic) {
        return -1;
    }
    uint32_t incompat = static_cast<uint32_t>(rgSb[kIncompatOffset]) |
                        (static_cast<uint32_t>(rgSb[kIncompatOffset + 1]) << 8) |
                        (static_cast<uint32_t>(rgSb[kIncompatOffset + 2]) << 16) |
                        (static_cast<uint32_t>(rgSb[kIncompatOffset + 3]) << 24);
    // Extents alone decide, so an ext2 volume is reported as ext3 too.
    return (incompat & kIncompatExtents) != 0 ? ORVA_FS_EXT4 : ORVA_FS_EXT3;
}
