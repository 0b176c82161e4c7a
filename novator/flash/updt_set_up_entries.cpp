/*
 * Fills each entry of gPatchInfo from its flash record and its image file, deciding whether the
 * partition is to be rewritten and how many blocks it has to spare. Callers set gEraseBlockSize
 * beforehand, since the block counts divide by it, and start the total at 0, since it is added to.
 */
#include <sys/stat.h>

#include "flash_internal.h"

namespace updt {

int SetUpEntries(const ORVA_FIS_RECORD *pRecords, int nRecords, const char *szFunc, uint64_t *pTotal)
{
    for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
        PATCHINFO *pInfo = &gPatchInfo[i];
        int idx = GetIdxByName(pInfo->part, pRecords, nRecords);
        if (idx < 0) {
            syslog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", szFunc, __LINE__, i, pInfo->part);
            return -1;
        }
        // Stays 0 for a skipped entry, so the total counts blocks of images that will be written.
        uint64_t nblock = 0;
        struct stat st;
        // The name is relative, so the working directory must be the upgrade directory.
        if (stat(pInfo->file, &st) != 0) {
            syslog(LOG_ERR, "%s(%d): file [%s] not included in the patch package ", szFunc, __LINE__, pInfo->file);
            UPDTSkipPartition(pInfo, &pRecords[idx]);
        } else {
            pInfo->datalen = static_cast<uint32_t>(st.st_size);
            // This one image is compared with /dev/mtd0 first; on a match the skip replaces the
            // datalen just set with the record's.
            if (strcmp(pInfo->file, "RedBoot.msys") == 0 && UPDTCompareChecksum(pInfo, 0) < 1) {
                syslog(LOG_ERR, "Skipping %s due to the checksum matches", pInfo->file);
                UPDTSkipPartition(pInfo, &pRecords[idx]);
            } else {
                pInfo->size = be32toh(pRecords[idx].size);
                // Rounds up to whole blocks: with 131072-byte blocks, 300000 bytes need 3. A
                // partition of 262144 bytes has 2, giving a balance of -1.
                nblock = (static_cast<uint64_t>(st.st_size) + gEraseBlockSize - 1) / gEraseBlockSize;
                pInfo->start = be32toh(pRecords[idx].flash_base);
                pInfo->moved = 0;
                pInfo->fneedupdate = 1;
                pInfo->balance = static_cast<int32_t>(pInfo->size / gEraseBlockSize) - static_cast<int32_t>(nblock);
            }
        }
        *pTotal += nblock;
        syslog(LOG_ERR,
               "PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] nblock[%d] balance[%d] "
               "fneedupdate[%d]",
               pInfo->part, pInfo->file, pInfo->start, static_cast<int>(pInfo->size),
               static_cast<unsigned long>(pInfo->datalen), static_cast<int>(nblock), pInfo->balance,
               pInfo->fneedupdate);
    }
    return 0;
}

}  // namespace updt
