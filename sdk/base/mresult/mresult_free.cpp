/*
 * Frees the whole record at once, since its error codes lie inside it.
 */
#include <stdlib.h>

#include "orva/mresult.h"

extern "C" void OLIBCMResultFree(OLIBMRESULT *pMResult)
{
    free(pMResult);
}
