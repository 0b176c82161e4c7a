/*
 * Builds a linked list of volumes of the requested kinds. The internal volumes come from
 * ORVAMountVolInfoEnum; the USB and eSATA steps then push theirs in front, so the kind searched
 * last stands first. An external disk gives one record per mounted partition, or one for the whole
 * disk when no partitions are reported. A step that returns false makes the entry point free
 * everything gathered so far, while many problems with a single disk just skip it. The caller owns
 * the returned list.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/backup.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/external.h"
#include "orva/file.h"
#include "orva/ownfile.h"
#include "orva/fs.h"
#include "orva/list.h"
#include "orva/usb.h"
#include "orva/extvol.h"
#include "orva/volume.h"
#include "volume_internal.h"

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr char kUsbApplying[] = "/tmp/usbdiskapplying";

// A disk being prepared by the hot-plug handling must not be written; when
// its state cannot be read the disk counts as not ready (the safe side).
bool DiskReady(const char *szDisk)
{
    char szState[32] = "";
    if (OLIBCFileGetKeyValue(kUsbApplying, szDisk, szState, sizeof(szState), OLIB_FILE_KEY_OWN) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get usb disk [%s] status", ORVA_SRC, __LINE__, szDisk);
        return false;
    }
    // Only these exact words block writing; a state left empty matches none of them, so the disk
    // counts as ready.
    for (const char *szBusy : {"fail", "fsck", "formatting", "init"}) {
        if (strcmp(szState, szBusy) == 0) {
            return false;
        }
    }
    return true;
}

ORVAVOLINFOLIST *NewRecord()
{
    // Zeroed memory gives the record a null pNext and empty fields until the caller fills them.
    ORVAVOLINFOLIST *pRec = static_cast<ORVAVOLINFOLIST *>(calloc(1, sizeof(ORVAVOLINFOLIST)));
    if (pRec == nullptr) {
        ORVA_LOG("Failed to malloc ORVAVOLINFOLIST (%zd)", sizeof(ORVAVOLINFOLIST));
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    return pRec;
}

// The file system at a mount point: 1 mounted (*ppFs to free), 0 not
// mounted, -1 failed (logged).
int MountLookup(const char *szMountPoint, ORVAFSINFO **ppFs)
{
    *ppFs = nullptr;
    int r = FSInfoGet(szMountPoint, ppFs);
    if (r < 0) {
        ORVA_LOG("Failed to FSInfoGet (%s)", szMountPoint);
        return -1;
    }
    // A positive result without a record counts as not mounted, so a caller that gets 1 can read
    // *ppFs unchecked.
    return (r > 0 && *ppFs != nullptr) ? 1 : 0;
}

bool ParseMountPoint(const char *szMountPoint, ORVAVOLPATH *pVolPath)
{
    if (ORVAVolumePathParse(szMountPoint, pVolPath) < 1) {
        uint32_t err = OLIBCErrGet();
        ORVA_LOG("Failed to check volume type: path = %s, errno=0x%X\n", szMountPoint, err);
        // An error code already set is kept; the bad-argument code is filled in only when there is
        // none, so the failure does not go up without a reason.
        if (err == 0) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        }
        return false;
    }
    return true;
}

void Push(ORVAVOLINFOLIST **ppList, ORVAVOLINFOLIST *pRec)
{
    // Pushing A and then B gives the order B, A.
    pRec->pNext = *ppList;
    *ppList = pRec;
}

// One record per mounted partition of the disk, in front of the list.
// false on failure (the records already added stay in the list, which the
// caller drops).
bool AddPartRecords(const char *szDisk, const ORVAVOLPARTSINFO *pParts, int fFirstOnly, ORVAVOLINFOLIST **ppList)
{
    // Asked once, because the state is kept per disk and holds for all its partitions.
    bool fReady = DiskReady(szDisk);
    // The second bound keeps the index inside rgPart whatever count says.
    for (uint32_t i = 0; i < pParts->count && i < ORVA_VOL_PARTS_MAX; i++) {
        const ORVAVOLPARTINFO &part = pParts->rgPart[i];
        ORVAFSINFO *pFs = nullptr;
        int r = MountLookup(part.szMountPoint, &pFs);
        if (r < 0) {
            return false;
        }
        if (r == 0) {
            continue;
        }
        // The access mode has to be read before the file system record is freed.
        bool fReadOnly = pFs->access == ORVA_FS_ACCESS_RO;
        FSInfoFree(pFs);
        ORVAVOLPATH volPath;
        ORVAVOLINFOLIST *pRec = NewRecord();
        if (pRec == nullptr) {
            return false;
        }
        if (!ParseMountPoint(part.szMountPoint, &volPath)) {
            // The record is not in the list yet, so the caller's cleanup would not reach it.
            free(pRec);
            return false;
        }
        pRec->number = volPath.number;
        pRec->kind = volPath.kind;
        orva::extvol::CopyText(pRec->szMountPoint, sizeof(pRec->szMountPoint), part.szMountPoint);
        // Sizes go from MiB to bytes: 100 MiB total with 40 used leaves 60 * 1048576 = 62914560
        // bytes available.
        pRec->ullAvail = (part.ullTotalMiB - part.ullUsedMiB) * kMiB;
        pRec->ullTotal = part.ullTotalMiB * kMiB;
        pRec->mounted = part.mounted;
        // Starts from the mounted flag and can only be cleared below, so an unmounted partition is
        // not reported writable.
        pRec->writable = part.mounted;
        if (part.state == ORVA_EXTVOL_STATE_CORRUPT || part.state == ORVA_EXTVOL_STATE_FAILED || !fReady ||
            fReadOnly) {
            pRec->writable = 0;
        }
        Push(ppList, pRec);
        if (fFirstOnly) {
            break;
        }
    }
    return true;
}

// A whole-disk record in front of the list: 1 added, 0 not mounted, -1
// failed.
int AddDiskRecord(const char *szDisk, const ORVAEXTVOLINFO &vol, bool fUsb, ORVAVOLINFOLIST **ppList)
{
    ORVAFSINFO *pFs = nullptr;
    int r = MountLookup(vol.szMountPoint, &pFs);
    // Not mounted and failed both pass straight up; the caller tells 0 from -1.
    if (r <= 0) {
        return r;
    }
    bool fReadOnly = pFs->access == ORVA_FS_ACCESS_RO;
    FSInfoFree(pFs);
    ORVAVOLINFOLIST *pRec = NewRecord();
    if (pRec == nullptr) {
        return -1;
    }
    // The failed state is not tested here because the two branches treat it differently.
    bool fWritable = DiskReady(szDisk) && !fReadOnly && vol.state != ORVA_EXTVOL_STATE_CORRUPT;
    if (fUsb) {
        ORVAVOLPATH volPath;
        if (!ParseMountPoint(vol.szMountPoint, &volPath)) {
            free(pRec);
            return -1;
        }
        pRec->number = volPath.number;
        // The kind is fixed by the caller's flag; only the number is taken from the parsed path.
        pRec->kind = ORVA_VOLUME_KIND_USB;
        uint64_t ullMiB = 0;
        // A USB disk must answer a new size query to count as writable, whatever failed state the
        // record holds. The size itself is not used.
        fWritable = fWritable && ORVADiskUSBGetInfo(szDisk, &ullMiB) == 0;
    } else {
        // The mount point of a SATA disk is not parsed, so its number is 0.
        pRec->number = 0;
        pRec->kind = ORVA_VOLUME_KIND_SATA;
        fWritable = fWritable && vol.state != ORVA_EXTVOL_STATE_FAILED;
    }
    orva::extvol::CopyText(pRec->szMountPoint, sizeof(pRec->szMountPoint), vol.szMountPoint);
    pRec->mounted = 1;
    // This cannot wrap: MountSizes gives a used size no larger than the total, and both are 0 when
    // sizing failed.
    pRec->ullAvail = (vol.ullTotalMiB - vol.ullUsedMiB) * kMiB;
    pRec->ullTotal = vol.ullTotalMiB * kMiB;
    pRec->writable = fWritable ? 1 : 0;
    Push(ppList, pRec);
    return 1;
}

bool IsBackupDisk(const char *szDisk)
{
    unsigned char sector[512];
    int fsId = -1;
    // Zero means a backup disk; the sector and the id are not used further.
    return ORVAUSBBkpIsDevBkpDisk(szDisk, sector, &fsId) == 0;
}

// The USB volumes in front of the list. false on failure.
bool UsbStep(int fFirstOnly, ORVAVOLINFOLIST **ppList)
{
    // An internal volume already in the list satisfies a request for the first one.
    if (fFirstOnly && *ppList != nullptr) {
        return true;
    }
    int cbNeeded = 0;
    // The first call has no buffer and only learns the number of disks and the bytes needed; the
    // second fills the names.
    int cDisks = ORVAUSBDevEnum(ORVA_USB_CLASS_DISK, nullptr, 0, &cbNeeded);
    if (cDisks < 0) {
        ORVA_LOG("Failed to enum USB device.");
        return false;
    }
    if (cDisks == 0) {
        return true;
    }
    char **rgszNames = static_cast<char **>(calloc(1, static_cast<size_t>(cbNeeded)));
    if (rgszNames == nullptr) {
        ORVA_LOG("Failed to calloc(%d).", cbNeeded);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    // The names live in one allocation, so a single free releases them when the function returns.
    orva::ScopeExit freeNames([&] { free(rgszNames); });
    int cbFilled = 0;
    int cListed = ORVAUSBDevEnum(ORVA_USB_CLASS_DISK, rgszNames, cbNeeded, &cbFilled);
    if (cListed < 0) {
        ORVA_LOG("Failed to enum USB device.");
        return false;
    }
    // A disk plugged in between the two calls does not fit the buffer.
    int cUse = cListed < cDisks ? cListed : cDisks;
    // One buffer serves all disks; each successful query refills it before it is read.
    ORVAVOLPARTSINFO *pParts = static_cast<ORVAVOLPARTSINFO *>(malloc(sizeof(ORVAVOLPARTSINFO)));
    if (pParts == nullptr) {
        ORVA_LOG("Failed to calloc(%d).", static_cast<int>(sizeof(ORVAVOLPARTSINFO)));
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    orva::ScopeExit freeParts([&] { free(pParts); });
    for (int i = 0; i < cUse; i++) {
        const char *szDisk = rgszNames[i];
        ORVAUSBDEVINFO usbInfo;
        if (ORVAUSBDevGetInfo(szDisk, &usbInfo) != 0) {
            // A disk whose USB details cannot be read is passed over, while a failed volume query
            // below fails the whole step.
            continue;
        }
        ORVAEXTVOLINFO vol;
        if (ORVADiskUSBDevGetVolInfo(szDisk, &vol) != 0) {
            // Never a partial list: the caller drops what was found.
            ORVA_LOG("Failed to get USB volume info.");
            return false;
        }
        // Backup disks are left out of the list, and the test comes first so their partitions are
        // not queried.
        if (IsBackupDisk(szDisk) || ORVAVolumePartsInfoGetByDev(szDisk, pParts, 1) != 0) {
            continue;
        }
        bool fHasVolumes = false;
        if (pParts->count > 0) {
            if (!AddPartRecords(szDisk, pParts, fFirstOnly, ppList)) {
                return false;
            }
            fHasVolumes = true;
        } else {
            int r = AddDiskRecord(szDisk, vol, true, ppList);
            if (r < 0) {
                return false;
            }
            // A disk that is not mounted adds nothing, so a first-only search goes on to the next
            // disk.
            fHasVolumes = r > 0;
        }
        if (fFirstOnly && fHasVolumes) {
            break;
        }
    }
    return true;
}

// The eSATA volumes in front of the list. false on failure.
bool SataStep(int fFirstOnly, ORVAVOLINFOLIST **ppList)
{
    OLIBSZLIST *pslDisks = OLIBCSzListAlloc(512);
    if (pslDisks == nullptr) {
        ORVA_LOG("Failed to malloc ORVAVOLINFOLIST");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    orva::ScopeExit freeDisks([&] { OLIBCSzListFree(pslDisks); });
    // Port kind 2 is not one the port enumeration serves: it refuses it, so
    // this step ends here on this unit.
    if (ORVAExternalDiskPortEnum(ORVA_DISK_PORT_ESATA, &pslDisks) != 0) {
        // Returning true keeps the volumes found by the earlier steps; false would have them
        // freed.
        return true;
    }
    // An empty enumeration still gets one candidate, "hdc", for the loop below.
    if (pslDisks->nItem == 0 && OLIBCSzListPush(&pslDisks, "hdc") < 0) {
        return false;
    }
    ORVAVOLPARTSINFO *pParts = static_cast<ORVAVOLPARTSINFO *>(malloc(sizeof(ORVAVOLPARTSINFO)));
    if (pParts == nullptr) {
        ORVA_LOG("Failed to malloc ORVAVOLINFOLIST");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    orva::ScopeExit freeParts([&] { free(pParts); });
    for (int i = 0; i < pslDisks->nItem; i++) {
        const char *szDisk = OLIBCSzListGet(pslDisks, i);
        ORVAEXTVOLINFO vol;
        if (szDisk == nullptr || ORVASataGetVolInfo(szDisk, &vol) != 0) {
            continue;
        }
        // Ends the search at a backup disk but keeps the records that earlier disks added.
        if (IsBackupDisk(szDisk)) {
            break;
        }
        if (ORVAVolumePartsInfoGetByDev(szDisk, pParts, 0) != 0) {
            continue;
        }
        if (pParts->count > 0) {
            if (!AddPartRecords(szDisk, pParts, fFirstOnly, ppList)) {
                return false;
            }
            if (fFirstOnly) {
                break;
            }
            continue;
        }
        // Reached only when no partitions are reported; false marks the record as SATA, numbered
        // 0.
        int r = AddDiskRecord(szDisk, vol, false, ppList);
        if (r < 0) {
            return false;
        }
        if (r == 0) {
            break;
        }
    }
    return true;
}

}  // namespace

extern "C" ORVAVOLINFOLIST *ORVAMountVolAllEnum(int fFirstOnly, uint32_t kindMask)
{
    // An empty mask means internal volumes only.
    if (kindMask == 0) {
        kindMask = ORVA_VOLUME_KIND_INTERNAL;
    }
    ORVAVOLINFOLIST *pList = nullptr;
    if ((kindMask & (ORVA_VOLUME_KIND_INTERNAL | ORVA_VOLUME_KIND_X)) != 0) {
        pList = ORVAMountVolInfoEnum(fFirstOnly);
    }
    if ((kindMask & ORVA_VOLUME_KIND_USB) != 0 && !UsbStep(fFirstOnly, &pList)) {
        return ORVAVolInfoListFree(pList);
    }
    // SataStep does not look for volumes already found, as UsbStep does, so the first-only test is
    // made here. The mask is tested first, so the SATA devices are not enumerated unless asked
    // for.
    if ((kindMask & ORVA_VOLUME_KIND_SATA) != 0 && ORVASataDevEnum() == 1 && !(fFirstOnly && pList != nullptr) &&
        !SataStep(fFirstOnly, &pList)) {
        return ORVAVolInfoListFree(pList);
    }
    return pList;
}
