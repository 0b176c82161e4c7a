/*
 * Releases a group as one heap block; free() accepts null.
 */
#include <stdlib.h>

#include "group_internal.h"

extern "C" void ORVAGroupFree(void *pGroup)
{
    free(pGroup);
}
