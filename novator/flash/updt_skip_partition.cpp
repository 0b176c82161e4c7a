/*
 * Describes an entry by its flash record and clears its update mark, so the partition counts with
 * the data it already holds.
 */
#include "flash_internal.h"

extern "C" void UPDTSkipPartition(PATCHINFO *pInfo, const ORVA_FIS_RECORD *pRecord)
{
    if (pInfo == nullptr || pRecord == nullptr || gEraseBlockSize == 0) {
        return;
    }
    uint32_t size = be32toh(pRecord->size);
    uint32_t datalen = be32toh(pRecord->data_length);
    pInfo->datalen = datalen;
    pInfo->size = size;
    pInfo->start = be32toh(pRecord->flash_base);
    pInfo->moved = 0;
    pInfo->fneedupdate = 0;
    // With 16384-byte blocks, a size of 49152 and 20000 bytes of data give 3 - 2 = 1 spare block.
    pInfo->balance = static_cast<int32_t>(size / gEraseBlockSize) -
                     static_cast<int32_t>((static_cast<uint64_t>(datalen) + gEraseBlockSize - 1) / gEraseBlockSize);
}
