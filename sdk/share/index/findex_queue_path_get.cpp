/*
 * Reduces the name look-up's result to two values: 0 for any non-negative one, else -1.
 */
#include "index_internal.h"

int FIndexQueuePathGet(const ORVASHARE *pShare, char *szBuf, int cbBuf)
{
    return ORVAShareFIndexQueuePathGet(pShare->szName, szBuf, cbBuf) >= 0 ? 0 : -1;
}
