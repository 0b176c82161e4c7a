/*
 * Picks MEMLOCK or MEMUNLOCK and leaves the work to ORVAMTDIWholeRange.
 */
#include "mtd_internal.h"

extern "C" int ORVAMTDILock(const char *szDevice, int fLock)
{
    return ORVAMTDIWholeRange(__func__, szDevice, fLock == 1 ? MEMLOCK : MEMUNLOCK, "Could not lock/unlock MTD device");
}
