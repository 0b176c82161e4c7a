/*
 * Releases a heap string with free; null does nothing.
 */
#include <stdlib.h>

#include "orva/string.h"

extern "C" void OLIBCStrFree(char *sz)
{
    free(sz);
}
