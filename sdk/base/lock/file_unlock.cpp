/*
 * Gives back one hold on each selected lock; entries this process does not hold are skipped
 * without an error.
 */
#include <sys/file.h>

#include "lock_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCFileUnlock(uint32_t uMask)
{
    int ret = 0;
    for (OLIBLOCKENTRY *pEntry = g_rgLockTable; pEntry->uBit != 0; pEntry++) {
        if (pEntry->pFile == nullptr || (pEntry->uBit & uMask) == 0) {
            continue;
        }
        // An inner hold only lowers the count; the last one unlocks and closes the file.
        if (pEntry->nCount > 1) {
            pEntry->nCount--;
            continue;
        }
        if (flock(fileno(pEntry->pFile), LOCK_UN) != 0) {
            ORVA_ERR_SET(ORVA_ERR_UNLOCK);
            ret = -1;
        }
        if (fclose(pEntry->pFile) != 0) {
            ret = -1;
        }
        pEntry->pFile = nullptr;
        pEntry->nCount = 0;
    }
    return ret;
}
