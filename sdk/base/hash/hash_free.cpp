/*
 * Releases slots and strings together, since they share one block.
 */
#include <stdlib.h>

#include "orva/hash.h"

extern "C" void OLIBCSzHashFree(OLIBSZHASH *pshHash)
{
    free(pshHash);
}
