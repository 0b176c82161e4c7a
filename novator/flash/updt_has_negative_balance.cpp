/*
 * Returns 1 if a partition before the table's end lacks blocks, otherwise 0.
 */
#include "flash_internal.h"

extern "C" int UPDTHasNegativeBalance(const PATCHINFO *pTable, int nTable)
{
    if (pTable == nullptr) {
        return 0;
    }
    for (int i = 0; i < nTable && pTable[i].part != nullptr; i++) {
        if (pTable[i].balance < 0) {
            return 1;
        }
    }
    return 0;
}
