/*
 * Builds a description of one external disk, named like "sdb", and of its mounted partitions. The
 * disk is first probed and titled, then the mount table is read and each line that belongs to the
 * disk fills one partition record with share name, title, sizes and state. USB and eSATA disks run
 * through the same code and differ mainly in the words picked from a name table. The backup-disk
 * test is shared between the mount loop and the step after it, so its answer is kept in a small
 * object that lives for the whole call.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "orva/backup.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/fs.h"
#include "orva/list.h"
#include "orva/usb.h"
#include "orva/extvol.h"
#include "orva/volume.h"
#include "volume_internal.h"

using namespace orva::extvol;

namespace {

// What differs between USB and eSATA disks.
struct PortNames {
    const char *szGuidTab;
    const char *szShareWord;
    const char *szBackupWord;
    const char *szVolPrefix;
};
constexpr PortNames kUsbNames = {"/tmp/usbguidtab", "usbshare", "usbbackup", "/volumeUSB"};
constexpr PortNames kSataNames = {"/tmp/esataguidtab", "satashare", "satabackup", "/volumeSATA"};

constexpr char kSataTitle[] = "External SATA Disk";

// Asked at most once per disk.
struct BackupCheck {
    const char *szDevPath;
    int result = 1;  // 1: not asked yet
    int fsId = -1;

    bool IsBackupDisk()
    {
        if (result == 1) {
            unsigned char sector[512];
            // Any failure is stored as -1, so the value never returns to 1 and the disk is not
            // read again. fsId may be filled in even when the test fails.
            result = ORVAUSBBkpIsDevBkpDisk(szDevPath, sector, &fsId) == 0 ? 0 : -1;
        }
        return result == 0;
    }
};

}  // namespace

// A failed probe only sets the record's state and the work goes on, so a return of 0 does not mean
// a healthy disk. Only bad arguments or an unreadable mount table give -1.
extern "C" int ORVAVolumePartsInfoGetByDev(const char *szDisk, ORVAVOLPARTSINFO *pInfo, int fUSB)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szDisk && nullptr != pInfo && nullptr == strchr(szDisk, '/'), -1);
    memset(pInfo, 0, sizeof(*pInfo));
    // Zero from the memset could pass for a real number, so "not found" needs its own value.
    pInfo->diskNumber = -1;
    char szDevPath[64];
    int cch = snprintf(szDevPath, sizeof(szDevPath), "/dev/%s", szDisk);
    // Rejects a name that snprintf had to cut, which could address another device: "/dev/" leaves
    // room for 58 characters.
    ORVA_CHECK_ARG_QUIET(0 < cch && cch < static_cast<int>(sizeof(szDevPath)), -1);
    const bool fCardReader = fUSB && ORVAUSBIsCardReader(szDisk) == 1;
    const PortNames &names = fUSB ? kUsbNames : kSataNames;
    BackupCheck backup{szDevPath};

    uint64_t ullMiB = 0;
    if (fUSB && ORVADiskUSBGetInfo(szDisk, &ullMiB) != 0) {
        pInfo->state = ORVA_EXTVOL_STATE_FAILED;
    }
    // The contents are not used; the read only shows whether the disk answers.
    unsigned char sector[512];
    if (ORVAReadOneSectorFromDev(szDevPath, 0, sector) != 0) {
        pInfo->state = ORVA_EXTVOL_STATE_FAILED;
    }

    const char *szTitleText = fUSB ? (fCardReader ? "SD Card " : "USB Disk ") : kSataTitle;
    int number = -1;
    if (ORVADiskDevGetPostfixNumber(szDisk, &number, fUSB ? ORVA_DISK_PORT_USB : ORVA_DISK_PORT_ESATA) == 0) {
        pInfo->diskNumber = number;
        snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s%d", szTitleText, fCardReader ? 1 : number);
    } else {
        ORVA_LOG("Dev:%s cannot find PostfixNumber.", szDisk);
        snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s", szTitleText);
        pInfo->state = ORVA_EXTVOL_STATE_FAILED;
    }
    // The number that titles and share names carry.
    const int titleNumber = fCardReader ? 1 : pInfo->diskNumber;

    OLIBSZLIST *pslLines = OLIBCSzListAlloc(kMountListSize);
    // Captured by reference because the reader gets the pointer's address and may change it; the
    // guard then frees the current list.
    orva::ScopeExit freeLines([&pslLines] { OLIBCSzListFree(pslLines); });
    if (pslLines == nullptr || OLIBCFileReadLines(kProcMounts, &pslLines) != 0) {
        ORVA_LOG("Failed to open %s. (errno = %d)", kProcMounts, errno);
        return -1;
    }
    char szGuid[256];
    const bool fGuid = DiskGuid(names.szGuidTab, szDisk, szGuid, sizeof(szGuid));
    const size_t cchPrefix = strlen(names.szVolPrefix);

    for (int i = 0; i < pslLines->nItem; i++) {
        MountLine mount;
        int partNum = -1;
        if (!ParseMountLine(pslLines->item[i], &mount) || !IsDiskMount(mount.device, szDevPath, &partNum)) {
            continue;
        }
        if (pInfo->count >= ORVA_VOL_PARTS_MAX) {
            ORVA_LOG("Dev:%s has more than %d mounts, %.*s left out", szDisk, ORVA_VOL_PARTS_MAX,
                     static_cast<int>(mount.dir.size()), mount.dir.data());
            continue;
        }
        // The count rises only at the end of the pass, so until then it is the index of this
        // record.
        ORVAVOLPARTINFO *pPart = &pInfo->rgPart[pInfo->count];
        pPart->partNum = partNum;
        CopyText(pPart->szMountPoint, sizeof(pPart->szMountPoint), mount.dir);
        CopyText(pPart->szFSType, sizeof(pPart->szFSType), ReportedType(mount.type));
        // The whole path: a cut one would size another folder.
        const std::string mountPoint(mount.dir);

        bool fLacksNumber = false;
        size_t posShare = mountPoint.find(names.szShareWord);
        size_t posBackup = mountPoint.find(names.szBackupWord);
        // The order decides: the share kept for the disk wins, then a share or backup word in the
        // path, and only then the test that reads the disk. Branches that set no share path leave
        // it empty from the memset.
        if (fGuid && ShareFromMap(szGuid, mountPoint, pPart->szShareName, sizeof(pPart->szShareName),
                                  pPart->szSharePath, sizeof(pPart->szSharePath))) {
            // the share kept for this disk
        } else if (posShare != std::string::npos) {
            if (fCardReader) {
                // Partition 2 gives "sdshare1-2"; a mount without a partition number gives
                // "sdshare1".
                if (partNum <= 0) {
                    snprintf(pPart->szShareName, sizeof(pPart->szShareName), "%s%d", "sdshare", 1);
                } else {
                    snprintf(pPart->szShareName, sizeof(pPart->szShareName), "%s%d-%d", "sdshare", 1, partNum);
                }
            } else {
                CopyText(pPart->szShareName, sizeof(pPart->szShareName), mountPoint.substr(posShare));
                // True when the path ends right after the word: "/volumeUSB1/usbshare" does,
                // "/volumeUSB1/usbshare1-2" does not.
                fLacksNumber = mountPoint.size() == posShare + strlen(names.szShareWord);
            }
        } else if (posBackup != std::string::npos) {
            CopyText(pPart->szShareName, sizeof(pPart->szShareName), mountPoint.substr(posBackup));
            fLacksNumber = mountPoint.size() == posBackup + strlen(names.szBackupWord);
        } else if (backup.IsBackupDisk()) {
            snprintf(pPart->szShareName, sizeof(pPart->szShareName), "%s", names.szBackupWord);
            CopyText(pPart->szSharePath, sizeof(pPart->szSharePath), mountPoint + "/" + names.szBackupWord);
            pInfo->isBackupDisk = 1;
        } else {
            std::string share = names.szShareWord;
            // "/volumeUSB2" gives the name "usbshare2" and the path "/volumeUSB2/usbshare".
            if (mountPoint.starts_with(names.szVolPrefix) && mountPoint.size() > cchPrefix) {
                share += mountPoint[cchPrefix];
            }
            CopyText(pPart->szShareName, sizeof(pPart->szShareName), share);
            CopyText(pPart->szSharePath, sizeof(pPart->szSharePath), mountPoint + "/" + names.szShareWord);
        }
        // This points into the partition record, so the number appended below shows here too, and
        // the pointer is good only as long as pInfo stays in place.
        pInfo->rgszShareName[pInfo->count] = pPart->szShareName;

        if (fUSB && fLacksNumber) {
            size_t cchName = strlen(pPart->szShareName);
            snprintf(pPart->szShareName + cchName, sizeof(pPart->szShareName) - cchName, "%d", pInfo->diskNumber);
        }
        if (partNum == -1) {
            snprintf(pPart->szTitle, sizeof(pPart->szTitle), "%s%d", szTitleText, titleNumber);
        } else {
            snprintf(pPart->szTitle, sizeof(pPart->szTitle), "%s%d Partition %d", szTitleText, titleNumber, partNum);
        }

        if (MountSizes(mountPoint.c_str(), &pPart->ullTotalMiB, &pPart->ullUsedMiB)) {
            pPart->state = ORVA_EXTVOL_STATE_NORMAL;
        } else {
            pPart->ullTotalMiB = 0;
            pPart->ullUsedMiB = 0;
            pPart->state = ORVA_EXTVOL_STATE_FAILED;
        }
        // Comes after the size check so that it overrides either state set there.
        if (mount.options.find("corrupt") != std::string_view::npos) {
            pPart->state = ORVA_EXTVOL_STATE_CORRUPT;
        }
        pPart->mounted = 1;
        pInfo->count++;
    }

    // Without mounts the loop never asked, so an unmounted backup disk is recognized here.
    if (pInfo->count == 0 && backup.IsBackupDisk()) {
        pInfo->isBackupDisk = 1;
        // Guards the table index; an unknown file system (-1) leaves the text empty.
        if (backup.fsId >= 0 && backup.fsId <= 4) {
            snprintf(pInfo->szBackupFS, sizeof(pInfo->szBackupFS), "%s", g_rgszFSTypeName[backup.fsId]);
        }
    }

    uint64_t ullSectors = 0;
    if (ORVADiskSizeGet(szDevPath, &ullSectors) > 0) {
        // 2048 sectors of 512 bytes make one MiB, so 2097152 sectors give 1024.
        pInfo->ullTotalMiB = ullSectors / 2048;
        pInfo->ullUsedMiB = 0;
    } else {
        ORVA_LOG("failed to get disk '%s' size", szDevPath);
    }
    return 0;
}
