/*
 * Frees count local job records and then the heap array that held them; null slots are skipped.
 */
#include <stdlib.h>

#include "bkpconf_internal.h"

extern "C" void ORVALocalBkpConfFreeAll(ORVALOCALBKPCONF **ppConf, int count)
{
    if (ppConf == nullptr || count < 1) {
        return;
    }
    for (int i = 0; i < count; i++) {
        ORVALocalBkpConfFree(ppConf[i]);
        ppConf[i] = nullptr;
    }
    free(ppConf);
}
