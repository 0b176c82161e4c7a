// The report of an external disk and its mounted partitions: the mount
// table ("/proc/mounts", a file bound over it here), the USB and eSATA GUID
// tables and number maps. Input: a selector byte (USB or eSATA, the disk),
// then the mount table, the GUID table and the number map separated by NUL
// bytes. Entries stay within the record, texts end in their fields and
// every share name points at its own entry.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/extvol.h"
#include "orva/volume.h"

namespace {

const char kMounts[] = "/tmp/mounts.fuzz";

bool Ended(const char *sz, size_t cb)
{
    return strnlen(sz, cb) < cb;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    orvafuzz::WriteWhole(kMounts, "", 0);
    // The mount table the code reads is this process's own: a file is bound
    // over it (inside the root's mount namespace only).
    char szSelf[64];
    snprintf(szSelf, sizeof(szSelf), "/proc/%d/mounts", static_cast<int>(getpid()));
    if (mount(kMounts, szSelf, nullptr, MS_BIND, nullptr) != 0) {
        perror("bind over the mount table");
        abort();
    }
    // Disks with a first sector (regular files here).
    static const char kSector[512] = {};
    orvafuzz::WriteWhole("/dev/sdq", kSector, sizeof(kSector));
    orvafuzz::WriteWhole("/dev/sdr", kSector, sizeof(kSector));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const std::string mounts = in.Text('\0');
    const std::string table = in.Text('\0');
    const std::string map = in.Text('\0');
    const bool fUsb = (sel & 1) != 0;
    orvafuzz::WriteWhole(kMounts, mounts.data(), mounts.size());
    orvafuzz::WriteWhole(fUsb ? "/tmp/usbguidtab" : "/tmp/esataguidtab", table.data(), table.size());
    orvafuzz::WriteWhole(fUsb ? "/usr/orva/etc/usbno_guid.map" : "/usr/orva/etc/esatano_guid.map", map.data(),
                         map.size());
    const char *szDisk = (sel & 2) ? "sdr" : "sdq";

    ORVAVOLPARTSINFO *pInfo = static_cast<ORVAVOLPARTSINFO *>(malloc(sizeof(ORVAVOLPARTSINFO)));
    if (ORVAVolumePartsInfoGetByDev(szDisk, pInfo, fUsb ? 1 : 0) == 0) {
        if (pInfo->count > ORVA_VOL_PARTS_MAX || pInfo->diskNumber < -1 || !Ended(pInfo->szTitle, sizeof(pInfo->szTitle)) ||
            !Ended(pInfo->szBackupFS, sizeof(pInfo->szBackupFS))) {
            abort();
        }
        for (uint32_t i = 0; i < pInfo->count; i++) {
            const ORVAVOLPARTINFO &part = pInfo->rgPart[i];
            if (pInfo->rgszShareName[i] != part.szShareName || part.partNum < -1 ||
                !Ended(part.szShareName, sizeof(part.szShareName)) ||
                !Ended(part.szSharePath, sizeof(part.szSharePath)) || !Ended(part.szFSType, sizeof(part.szFSType)) ||
                !Ended(part.szTitle, sizeof(part.szTitle)) || !Ended(part.szMountPoint, sizeof(part.szMountPoint)) ||
                part.ullUsedMiB > part.ullTotalMiB) {
                abort();
            }
        }
    }
    free(pInfo);

    ORVAEXTVOLINFO vol;
    if ((fUsb ? ORVADiskUSBDevGetVolInfo(szDisk, &vol) : ORVASataGetVolInfo(szDisk, &vol)) == 0 &&
        (!Ended(vol.szShareName, sizeof(vol.szShareName)) || !Ended(vol.szMountPoint, sizeof(vol.szMountPoint)) ||
         !Ended(vol.szFSType, sizeof(vol.szFSType)) || !Ended(vol.szTitle, sizeof(vol.szTitle)))) {
        abort();
    }
    return 0;
}
