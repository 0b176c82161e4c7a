/*
 * Frees count network job records and then the heap array that held them; null slots are skipped.
 */
#include <stdlib.h>

#include "bkpconf_internal.h"

extern "C" void ORVANetBkpConfFreeAll(ORVANETBKPCONF **ppConf, int count)
{
    if (ppConf == nullptr || count < 1) {
        return;
    }
    for (int i = 0; i < count; i++) {
        ORVANetBkpConfFree(ppConf[i]);
        ppConf[i] = nullptr;
    }
    free(ppConf);
}
