#include "index_internal.h"
#include "orva/ea.h"

// From the record already held, as ORVAShareFIndexQueuePathGet makes it after
// its own look-up: every queued change would otherwise look the share up twice.
int FIndexQueuePathGet(const ORVASHARE *pShare, char *szBuf, int cbBuf)
{
    return EAPath(ORVA_EA_MODE_FOLDER, pShare->szPath, ORVA_SHARE_FINDEX_QUEUE, szBuf, cbBuf) == 0 ? 0 : -1;
}
