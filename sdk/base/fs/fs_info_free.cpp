/*
 * Releases one mount record as a single block; null is accepted.
 */
#include <stdlib.h>

#include "orva/fs.h"

extern "C" void FSInfoFree(ORVAFSINFO *pInfo)
{
    free(pInfo);
}
