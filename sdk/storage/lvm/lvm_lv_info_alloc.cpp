/*
 * Allocates one zeroed list record, so its pNext is already null; ORVALvmLvListFree releases it.
 */
#include <stdlib.h>

#include "orva/lvm.h"

extern "C" ORVALVINFO *ORVALvmLvInfoAlloc(void)
{
    return static_cast<ORVALVINFO *>(calloc(1, sizeof(ORVALVINFO)));
}
