/*
 * Returns a heap block to the C allocator; null does nothing.
 */
#include <stdlib.h>

#include "orva/share.h"

extern "C" void ORVAShareFree(void *pBlock)
{
    free(pBlock);
}
