/*
 * Passes its arguments to ORVAFSDevSectorRead and returns that result unchanged.
 */
#include "orva/disk.h"
#include "orva/fs.h"

extern "C" int ORVAReadOneSectorFromDev(const char *szDev, uint64_t sector, void *pBuf)
{
    return ORVAFSDevSectorRead(szDev, sector, pBuf);
}
