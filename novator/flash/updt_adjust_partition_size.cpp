#include "flash_internal.h"

namespace {

bool IsBootLoader(const PATCHINFO *pInfo)
{
    return pInfo->file != nullptr && strcmp(pInfo->file, "RedBoot.msys") == 0;
}

}  // namespace

extern "C" int ErrUPDTAdjustPartitionSize(PATCHINFO *pTable, int nTable)
{
    if (pTable == nullptr) {
        return -1;
    }
    int n = 0;
    while (n < nTable && pTable[n].part != nullptr) {
        n++;
    }
    // One block at a time from the movable partition with most to spare.
    for (int i = 0; i < n; i++) {
        while (pTable[i].balance < 0) {
            // A fixed partition keeps its place and size: it cannot take
            // blocks it would never grow into.
            int donor = -1;
            if (!UPDTIsFixedPartition(pTable[i].part)) {
                for (int j = 0; j < n; j++) {
                    if (j == i || UPDTIsFixedPartition(pTable[j].part) || IsBootLoader(&pTable[j])) {
                        continue;
                    }
                    if (donor < 0 || pTable[j].balance > pTable[donor].balance) {
                        donor = j;
                    }
                }
            }
            if (donor < 0 || pTable[donor].balance < 1) {
                UPDT_FUNC_LOG("negative balance");
                return -1;
            }
            pTable[donor].balance--;
            pTable[donor].moved--;
            pTable[i].balance++;
            pTable[i].moved++;
        }
    }
    // Every movable partition after a change moves by the blocks gained or
    // given before it.
    int32_t shift = 0;
    for (int i = 0; i < n; i++) {
        PATCHINFO *pInfo = &pTable[i];
        if (UPDTIsFixedPartition(pInfo->part)) {
            continue;
        }
        if (shift != 0 || pInfo->moved != 0) {
            pInfo->fneedupdate = 1;
            pInfo->start += static_cast<uint32_t>(shift) * gEraseBlockSize;
            pInfo->size += static_cast<uint32_t>(pInfo->moved) * gEraseBlockSize;
            shift += pInfo->moved;
        }
    }
    return 0;
}
