/*
 * Releases a record that ORVADiskInfoGet allocated with calloc; null does nothing.
 */
#include <stdlib.h>

#include "orva/disk.h"

extern "C" void ORVADiskInfoFree(ORVADISKINFO *pInfo)
{
    free(pInfo);
}
