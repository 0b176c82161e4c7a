/*
 * One free suffices, as items and strings share the block.
 */
#include <stdlib.h>

#include "orva/list.h"

extern "C" void OLIBCSzListFree(OLIBSZLIST *pslList)
{
    free(pslList);
}
