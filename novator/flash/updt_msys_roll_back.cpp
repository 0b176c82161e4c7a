/*
 * Puts the whole single-device flash back as the records describe it: checks the backups, formats
 * and partitions, then copies each backup in record order.
 */
#include <stdio.h>

#include "flash_internal.h"

extern "C" int UPDTMSysRollBack(const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords != UPDT_MSYS_PARTS) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    // The records hold the partitions as they were before the run.
    uint32_t units[UPDT_MSYS_PARTS];
    for (int i = 0; i < UPDT_MSYS_PARTS; i++) {
        // A big-endian size of 32768 bytes becomes 2 units.
        units[i] = be32toh(pRecords[i].size) / UPDT_MSYS_UNIT_SIZE;
    }
    char szName[ORVA_FIS_NAME_SIZE + 1];
    char szPath[640];
    // Every backup must open before the format, since after it the backups are the source of the
    // old contents.
    for (int i = 0; i < UPDT_MSYS_PARTS; i++) {
        updt::FisName(&pRecords[i], szName);
        snprintf(szPath, sizeof(szPath), "%s/%s/mtd_%s", gszUpdDir, UPDT_BACKUP_DIR, szName);
        if (!updt::MSysSourceReadable(szPath, __func__)) {
            return -1;
        }
    }
    if (UPDTMSysFormat(units, UPDT_MSYS_PARTS) < 0) {
        return -1;
    }
    for (int i = 0; i < UPDT_MSYS_PARTS; i++) {
        updt::FisName(&pRecords[i], szName);
        snprintf(szPath, sizeof(szPath), "%s/%s/mtd_%s", gszUpdDir, UPDT_BACKUP_DIR, szName);
        // Zero units copies the whole backup, as the partition has its old size again.
        if (updt::MSysCopy(szPath, i, 0) < 0) {
            return -1;
        }
        UPDTSetProgress('P', 30 + 5 * i);
    }
    return 0;
}
