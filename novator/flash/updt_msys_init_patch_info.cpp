/*
 * Prepares gPatchInfo for the single-device flash from its records and the package's images, and
 * refuses images that together exceed the flash.
 */
#include "flash_internal.h"

extern "C" int UPDTMSysInitPatchInfo(const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords <= 0) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    // The driver's unit is fixed; it stands for the erase block.
    gEraseBlockSize = UPDT_MSYS_UNIT_SIZE;
    syslog(LOG_ERR, "Available flash units = %d blocks, eraseblock = %d bytes", UPDT_MSYS_UNITS, UPDT_MSYS_UNIT_SIZE);
    uint64_t total = 0;
    // SetUpEntries divides by gEraseBlockSize, so that has to be set first.
    if (updt::SetUpEntries(pRecords, nRecords, __func__, &total) < 0) {
        return -1;
    }
    // The limit is 967 units of 16384 bytes, 15843328 bytes in all.
    if (total > UPDT_MSYS_UNITS) {
        UPDT_FUNC_LOG("the binary size exceeds flash size limit(total = %d blocks)", static_cast<int>(total));
        return -1;
    }
    return 0;
}
