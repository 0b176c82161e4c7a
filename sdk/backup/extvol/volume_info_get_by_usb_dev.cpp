/*
 * Describes a USB disk in a volume record. For a mounted disk, the share comes from the map entry
 * for its GUID if there is one, else from the words in the mount point, else from whether it is a
 * backup disk. A disk that is not mounted still succeeds, but gets only a title and a state.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "orva/backup.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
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

    const int found = ExtVolMountFill(szDevPath, pInfo, [&](const std::string &mountPoint) {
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
            // In "/volumeUSB2/usbshare" the word starts at index 12 and index 10 holds the 2,
            // giving "usbshare2". The check keeps the unsigned subtraction from wrapping.
            if (posShare >= 2) {
                share += mountPoint[posShare - 2];
            }
            CopyText(pInfo->szShareName, sizeof(pInfo->szShareName), share);
        } else if (posBackup != std::string::npos) {
            // The share path is left as ExtVolMountFill set it, since here the mount point itself
            // contains the share's name.
            CopyText(pInfo->szShareName, sizeof(pInfo->szShareName), mountPoint.substr(posBackup));
        } else {
            int fsId = -1;
            if (ORVAUSBBkpIsDevBkpDisk(szDevPath, sector, &fsId) == 0) {
                snprintf(pInfo->szShareName, sizeof(pInfo->szShareName), "%s", "usbbackup");
                CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), mountPoint + "/usbbackup");
            } else {
                std::string share = "usbshare";
                // "/volumeUSB" is ten characters long, so "/volumeUSB3" has its digit at index 10
                // and gives "usbshare3" with the path "/volumeUSB3/usbshare".
                if (mountPoint.starts_with("/volumeUSB") && mountPoint.size() > strlen("/volumeUSB")) {
                    share += mountPoint[strlen("/volumeUSB")];
                }
                CopyText(pInfo->szShareName, sizeof(pInfo->szShareName), share);
                CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), mountPoint + "/usbshare");
            }
        }
        if (mountPoint.starts_with("/volumeUSB")) {
            // atoi stops at the first non-digit, so "/volumeUSB2/usbshare" gives "USB Disk 2".
            snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s%d", "USB Disk ",
                     atoi(mountPoint.c_str() + strlen("/volumeUSB")));
        } else {
            snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s", "USB Disk ");
        }
        return 0;
    });
    if (found == -1) {
        syslog(LOG_ERR, "%s(%d): Failed to open %s. (errno = %d)\n", __func__, __LINE__, kProcMounts, errno);
        return -1;
    }
    // The callback returns nothing but 0, so a nonzero result here means a mount was found and the
    // record is complete.
    if (found != 0) {
        return 0;
    }

    // Without a mount point to take the number from, the title uses the number of the device name.
    int number = -1;
    if (ORVADiskDevGetPostfixNumber(szDisk, &number, ORVA_DISK_PORT_USB) == 0) {
        snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s%d", "USB Disk ", number);
    } else {
        ORVA_LOG("Dev:%s cannot find PostfixNumber.\n", szDisk);
        snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "%s", "USB Crashed disk");
        pInfo->state = ORVA_EXTVOL_STATE_FAILED;
    }
    return 0;
}
