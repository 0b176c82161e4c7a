#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "orva/backup.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/usb.h"
#include "orva/extvol.h"
#include "orva/volume.h"
#include "volume_internal.h"

using namespace orva::extvol;

extern "C" int ORVADiskUSBDevGetVolInfo(const char *szDisk, ORVAEXTVOLINFO *pInfo)
{
    char szDevPath[64];
    unsigned char sector[512];
    if (ExtVolInfoBegin(szDisk, pInfo, nullptr, szDevPath, sector, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }

    OLIBSZLIST *pslLines = OLIBCSzListAlloc(kMountListSize);
    orva::ScopeExit freeLines([&pslLines] { OLIBCSzListFree(pslLines); });
    if (pslLines == nullptr || OLIBCFileReadLines(kProcMounts, &pslLines) != 0) {
        syslog(LOG_ERR, "%s(%d): Failed to open %s. (errno = %d)\n", __func__, __LINE__, kProcMounts, errno);
        return -1;
    }
    for (int i = 0; i < pslLines->nItem; i++) {
        MountLine mount;
        int partNum = -1;
        if (!ParseMountLine(pslLines->item[i], &mount) || !IsDiskMount(mount.device, szDevPath, &partNum)) {
            continue;
        }
        CopyText(pInfo->szMountPoint, sizeof(pInfo->szMountPoint), mount.dir);
        CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), mount.dir);
        CopyText(pInfo->szFSType, sizeof(pInfo->szFSType), ReportedType(mount.type));
        // The whole path: a cut one would size another folder.
        const std::string mountPoint(mount.dir);

        char szGuid[256];
        size_t posShare = mountPoint.find("usbshare");
        size_t posBackup = mountPoint.find("usbbackup");
        if (DiskGuid("/tmp/usbguidtab", szDisk, szGuid, sizeof(szGuid)) &&
            ShareFromMap(szGuid, mountPoint, pInfo->szShareName, sizeof(pInfo->szShareName), pInfo->szSharePath,
                         sizeof(pInfo->szSharePath))) {
            // the share kept for this disk
        } else if (posShare != std::string::npos) {
            // The volume's digit stands two places before the word ("/volumeUSB2/usbshare").
            std::string share = mountPoint.substr(posShare);
            if (posShare >= 2) {
                share += mountPoint[posShare - 2];
            }
            CopyText(pInfo->szShareName, sizeof(pInfo->szShareName), share);
        } else if (posBackup != std::string::npos) {
            CopyText(pInfo->szShareName, sizeof(pInfo->szShareName), mountPoint.substr(posBackup));
        } else {
            int fsId = -1;
            if (ORVAUSBBkpIsDevBkpDisk(szDevPath, sector, &fsId) == 0) {
                snprintf(pInfo->szShareName, sizeof(pInfo->szShareName), "%s", "usbbackup");
                CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), mountPoint + "/usbbackup");
            } else {
                std::string share = "usbshare";
                if (mountPoint.starts_with("/volumeUSB") && mountPoint.size() > strlen("/volumeUSB")) {
                    share += mountPoint[strlen("/volumeUSB")];
                }
                CopyText(pInfo->szShareName, sizeof(pInfo->szShareName), share);
                CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), mountPoint + "/usbshare");
            }
        }
        if (mountPoint.starts_with("/volumeUSB")) {
            snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s%d", "USB Disk ",
                     atoi(mountPoint.c_str() + strlen("/volumeUSB")));
        } else {
            snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s", "USB Disk ");
        }
        if (!mountPoint.empty() && !MountSizes(mountPoint.c_str(), &pInfo->ullTotalMiB, &pInfo->ullUsedMiB)) {
            pInfo->ullTotalMiB = 0;
            pInfo->ullUsedMiB = 0;
            pInfo->state = ORVA_EXTVOL_STATE_FAILED;
        }
        if (mount.options.find("corrupt") != std::string_view::npos) {
            pInfo->state = ORVA_EXTVOL_STATE_CORRUPT;
        }
        return 0;
    }

    int number = -1;
    if (ORVADiskDevGetPostfixNumber(szDisk, &number, ORVA_DISK_PORT_USB) == 0) {
        snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s%d", "USB Disk ", number);
    } else {
        syslog(LOG_ERR, "%s:%d Dev:%s cannot find PostfixNumber.\n", ORVA_SRC, __LINE__, szDisk);
        snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s", "USB Crashed disk");
        pInfo->state = ORVA_EXTVOL_STATE_FAILED;
    }
    return 0;
}
