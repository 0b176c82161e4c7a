/*
 * Restores the marked partitions one at a time from their backup files, using the records taken
 * before the run. Each goes through the same order: old bounds, unlock, erase, copy, directory
 * entry. The first failure ends the run, leaving earlier partitions restored and later ones
 * untouched.
 */
#include <stdio.h>

#include "flash_internal.h"

extern "C" int UPDTRollBack(const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords <= 0) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
        const PATCHINFO *pInfo = &gPatchInfo[i];
        // An unmarked partition was not rewritten, so its contents and entry are left as they are.
        if (pInfo->fneedupdate != 1) {
            syslog(LOG_ERR, "%s: skip recoverying [%s]", __func__, pInfo->part);
            continue;
        }
        // The record holds the partition as it was before the run.
        int idx = GetIdxByName(pInfo->part, pRecords, nRecords);
        if (idx < 0) {
            UPDT_FUNC_LOG("get idx of partition %d [%s] fail", i, pInfo->part);
            return -1;
        }
        const char *szDevice = SzUPDTGetDeviceByName(pInfo->part);
        if (szDevice == nullptr) {
            return -1;
        }
        const ORVA_FIS_RECORD *pRecord = &pRecords[idx];
        char szName[ORVA_FIS_NAME_SIZE + 1];
        updt::FisName(pRecord, szName);
        uint32_t start = be32toh(pRecord->flash_base);
        uint32_t size = be32toh(pRecord->size);
        uint32_t datalen = be32toh(pRecord->data_length);

        // The old bounds must be back before the erase and the copy, or both would work on the
        // range the upgrade gave the partition.
        if (ORVAMTDModifyPartitionSize(szDevice, start, size) < 0) {
            syslog(LOG_ERR, "%s: ORVAMTDModifyPartitionSize() fail", __func__);
            return -1;
        }
        if (ORVAMTDUnlockPartition(szDevice) < 0) {
            syslog(LOG_ERR, "%s: unlock [%s] fail", __func__, szDevice);
            return -1;
        }
        UPDT_SRC_FUNC_LOG("ORVAMTDErasePartition(%s)...", szDevice);
        // Flash has to be erased before it can be written afresh, and dd does no erasing itself.
        if (ORVAMTDErasePartition(szDevice) < 0) {
            syslog(LOG_ERR, "%s: ORVAMTDErasePartition() fail", __func__);
            return -1;
        }
        // The backup file is named after the record, as the backup wrote it.
        char szIf[640];
        char szOf[64];
        char szCmd[1024];
        snprintf(szIf, sizeof(szIf), "if=%s/%s/mtd_%s", gszUpdDir, UPDT_BACKUP_DIR, szName);
        snprintf(szOf, sizeof(szOf), "of=%s", szDevice);
        // The quoted text is for the logs; dd is started from szIf and szOf without a shell.
        snprintf(szCmd, sizeof(szCmd), "/bin/dd if=\"%s/%s/mtd_%s\" of=\"%s\" bs=131072", gszUpdDir, UPDT_BACKUP_DIR,
                 szName, szDevice);
        UPDT_FUNC_LOG("command=[%s]", szCmd);
        if (UPDTExecuteArgv(szCmd, "/bin/dd", szIf, szOf, "bs=131072", nullptr) != 0) {
            return -1;
        }

        MTD_FIS_ENTRY entry;
        memset(&entry, 0, sizeof(entry));
        // At most one byte less than the field is copied into the zeroed entry, so the name stays
        // terminated.
        memcpy(entry.name, szName, strnlen(szName, sizeof(entry.name) - 1));
        // The entry takes the values already converted from big-endian, unlike the record they
        // came from.
        entry.flash_base = start;
        entry.size = size;
        entry.data_length = datalen;
        // Reached once dd has exited with 0, so a failed copy does not get its entry rewritten
        // here.
        if (ORVAMTDModifyFISEntry(gszDevMtdPartition, &entry) < 0) {
            syslog(LOG_ERR, "%s: ORVAMTDModifyFISEntry() fail", __func__);
            return -1;
        }
    }
    return 0;
}
