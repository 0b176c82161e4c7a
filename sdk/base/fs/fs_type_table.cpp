/*
 * Maps file system magic numbers to ORVA_FS_ codes and file system names to type bits, each by a
 * linear scan of its own table.
 */
#include <string.h>
#include <sys/vfs.h>

#include "fs_internal.h"
#include "orva/fs.h"

// The row number becomes the bit number in ORVAFSITypeBitByName, so reordering the rows changes
// the bits.
const char g_rgszFSTypeName[kFsTypeCount][10] = {
    "reiserfs", "vfat", "ext3", "ext4", "ntfs", "cifs", "hfsplus", "iso9660", "udf",
};

namespace {

struct MagicType {
    uint64_t magic;
    int code;
};

constexpr MagicType kMagicTypes[] = {
    {0x25521814, ORVA_FS_REISERFS},
    {0x4D44, ORVA_FS_VFAT},
    {0xEF53, ORVA_FS_EXT3},      // ext2, ext3, ext4
    {0x6969, ORVA_FS_EXT3},      // NFS
    {0x01021994, ORVA_FS_EXT3},  // tmpfs
    {0x5346544E, ORVA_FS_NTFS},
    {0x65735546, ORVA_FS_NTFS},  // FUSE
    {0xFF534D42, ORVA_FS_CIFS},
    {0x482B, ORVA_FS_HFSPLUS},
    {0x9660, ORVA_FS_ISO9660},
    {0x15013346, ORVA_FS_UDF},
};

}  // namespace

int ORVAFSITypeFromMagic(uint64_t magic)
{
    // f_type is signed on some platforms: compare the low 32 bits.
    magic &= 0xFFFFFFFFu;
    // A sign-extended CIFS magic, 0xFFFFFFFFFF534D42, has been cut to 0xFF534D42 by now and
    // matches its row.
    for (const MagicType &m : kMagicTypes) {
        if (m.magic == magic) {
            return m.code;
        }
    }
    return -1;
}

uint32_t ORVAFSITypeBitByName(const char *szType)
{
    for (int i = 0; i < kFsTypeCount; i++) {
        if (strcmp(g_rgszFSTypeName[i], szType) == 0) {
            return ORVA_FS_TYPE_BIT(i);
        }
    }
    return 0;
}
