/*
 * Recognises a backup disk by its boot sector and a marker, and reports the file system of its
 * first partition. The signature, partition type and start sector must all match before the
 * partition is probed and the marker is read. The answer is 0 for a backup disk and -1 otherwise.
 */
#include <string.h>
#include <syslog.h>

#include "orva/backup.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/fs.h"

namespace {

// Type codes of the DOS partition table; a first partition with another code is refused.
constexpr unsigned char kTypeNtfs = 0x07;
constexpr unsigned char kTypeFat32 = 0x0B;
constexpr unsigned char kTypeLinux = 0x83;

// The file system of the backup partition of a Linux-type first partition.
int ProbeFsId(const char *szDev)
{
    char szPart[4096];
    if (ORVADiskDevicePartitionPathGet(szDev, 1, szPart, sizeof(szPart)) == 0) {
        if (ORVAFSIsRs2Fs(szPart) == 1) {
            return ORVA_FS_REISERFS;
        }
        int ext = ORVAGetExtTypeByVolPath(szPart);
        if (ext == ORVA_FS_EXT3 || ext == ORVA_FS_EXT4) {
            return ext;
        }
    }
    // Reached when the partition path cannot be formed or neither probe recognises it; the
    // system's default file system then stands in, with "reiserfs" if none is configured.
    char szDefault[16] = "";
    if (OLIBCFileGetKeyValue("/etc.defaults/orvainfo.conf", "defaultfs", szDefault, sizeof(szDefault),
                             OLIB_FILE_KEY_FIRST) <= 0 ||
        szDefault[0] == '\0') {
        strcpy(szDefault, "reiserfs");
    }
    int id = ORVAGetFSIdByName(szDefault);
    return id > 0 && id != ORVA_FS_EXT3 && id != ORVA_FS_EXT4 ? -1 : id;
}

}  // namespace

extern "C" int ORVAUSBBkpIsDevBkpDisk(const char *szDev, void *pSector, int *pFsId)
{
    if (szDev == nullptr || pSector == nullptr || pFsId == nullptr) {
        return -1;
    }
    unsigned char mbr[512];
    if (ORVAReadOneSectorFromDev(szDev, 0, mbr) != 0) {
        ORVA_LOG("ORVAReadOneSectorFromDev failed. szDevPath=[%s], orvaerr=[0x%04X]", szDev, OLIBCErrGet());
        return -1;
    }
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) {
        syslog(LOG_DEBUG, "%s:%d No DOS signature.", ORVA_SRC, __LINE__);
        return -1;
    }
    // The partition table starts at byte 446 and the type is byte 4 of an entry, so this is byte
    // 450.
    const unsigned char type = mbr[446 + 4];
    if (type != kTypeNtfs && type != kTypeFat32 && type != kTypeLinux) {
        syslog(LOG_DEBUG, "%s:%d partition type is neither NTFS, FAT nor Linux.", ORVA_SRC, __LINE__);
        return -1;
    }
    // The start sector is at byte 8 of the entry, so bytes 454 to 457 are read, lowest first.
    if (USBBkpIGetLE32(mbr + 446 + 8) != ORVA_USBBKP_PART_START) {
        return -1;
    }
    // Runs for all three types, but its result is used only for Linux. *pFsId is written before
    // the marker check, so it counts only when the call returns 0.
    int probed = ProbeFsId(szDev);
    *pFsId = type == kTypeNtfs ? ORVA_FS_NTFS : type == kTypeFat32 ? ORVA_FS_VFAT : probed;
    return ORVAUSBBkpCheckMarker(szDev, pSector);
}
