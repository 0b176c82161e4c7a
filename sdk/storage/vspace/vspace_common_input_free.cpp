/*
 * Releases the pair that ORVAVirtualSpaceCommonInputGet hands out.
 */
#include <stdlib.h>

#include "vspace_internal.h"

extern "C" void ORVAVirtualSpaceCommonInputFree(char *szUuid, OLIBSZHASH *pshHash)
{
    OLIBCSzHashFree(pshHash);
    free(szUuid);
}
