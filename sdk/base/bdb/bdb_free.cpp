/*
 * Releases a buffer with free(), so null is accepted.
 */
#include <stdlib.h>

#include "orva/bdb.h"

extern "C" void OLIBCBdbFree(void *pBuf)
{
    free(pBuf);
}
