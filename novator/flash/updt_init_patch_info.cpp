/*
 * Prepares gPatchInfo for the patch and checks that the images fit the flash. The erase block size
 * comes from the device of the flash directory, the managed range from the records, and
 * SetUpEntries then counts the blocks needed.
 */
#include <strings.h>

#include "flash_internal.h"

extern "C" int UPDTInitPatchInfo(const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords <= 0) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    const char *szFisDevice = SzUPDTGetDeviceByName("FIS Directory");
    struct mtd_info_user info;
    if (szFisDevice == nullptr || ORVAMTDGetDeviceInfo(szFisDevice, &info, sizeof(info)) < 0) {
        UPDT_FUNC_LOG("fail to get device info");
        return -1;
    }
    // Set before SetUpEntries, which works in this unit, and checked because it is a divisor
    // below.
    gEraseBlockSize = info.erasesize;
    if (0 == gEraseBlockSize) {
        UPDT_FUNC_LOG("gEraseBlockSize == 0");
        return -1;
    }

    // The managed flash runs from the kernel partition to the end of the
    // flash directory.
    uint32_t ulAddrMtd7 = 0;
    uint32_t ulSizeMtd7 = 0;
    uint32_t ulAddrMtd0 = 0;
    char szName[ORVA_FIS_NAME_SIZE + 1];
    for (int i = 0; i < nRecords; i++) {
        updt::FisName(&pRecords[i], szName);
        if (strcasecmp(szName, "FIS Directory") == 0) {
            // The records hold big-endian numbers.
            ulAddrMtd7 = be32toh(pRecords[i].flash_base);
            ulSizeMtd7 = be32toh(pRecords[i].size);
        } else if (strcasecmp(szName, "zImage") == 0) {
            ulAddrMtd0 = be32toh(pRecords[i].flash_base);
        }
    }
    uint32_t flashsize = 0;
    if (ulAddrMtd0 < ulAddrMtd7 && ulSizeMtd7 != 0) {
        // With zImage at 0x80000 and a directory of 0x20000 bytes at 0x7E0000, this gives
        // 0x780000.
        flashsize = ulAddrMtd7 - ulAddrMtd0 + ulSizeMtd7;
    } else {
        UPDT_FUNC_LOG("ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx", static_cast<unsigned long>(ulAddrMtd7),
                      static_cast<unsigned long>(ulAddrMtd0), static_cast<unsigned long>(ulSizeMtd7));
    }
    if (0 == flashsize) {
        UPDT_FUNC_LOG("flashsize == 0");
        return -1;
    }
    syslog(LOG_ERR, "flashsize = 0x%08X, eraseblock = 0x%08X", flashsize, gEraseBlockSize);

    uint64_t total = 0;
    if (updt::SetUpEntries(pRecords, nRecords, __func__, &total) < 0) {
        return -1;
    }
    // At an erase block of 0x20000 those 0x780000 bytes are 60 blocks: a total of 60 still fits,
    // 61 does not.
    if (total > flashsize / gEraseBlockSize) {
        UPDT_FUNC_LOG("the binary size exceeds flash size limit(total = %d)", static_cast<int>(total));
        return -1;
    }
    return 0;
}
