#include "lock_internal.h"

extern "C" int OLIBCFileLockCloseAll(void)
{
    int ret = 0;
    for (OLIBLOCKENTRY *pEntry = g_rgLockTable; pEntry->uBit != 0; pEntry++) {
        pEntry->nCount = 0;
        if (pEntry->pFile != nullptr) {
            // No unlock: the lock belongs to the open file the parent shares.
            if (fclose(pEntry->pFile) != 0) {
                ret = -1;
            }
            pEntry->pFile = nullptr;
        }
    }
    return ret;
}
