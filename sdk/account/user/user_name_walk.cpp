/*
 * Walks the name file with the shared AccountIFileWalk, so records arrive as key and line texts.
 */
#include "../account_internal.h"
#include "user_internal.h"

int UserINameWalk(ORVAUSERDB *pDb, int (*pfnEach)(char *szKey, char *szLine, void *pCtx), void *pCtx,
                  const char *szSrc, int line)
{
    return AccountIFileWalk(pDb->pPWDName, pfnEach, pCtx, szSrc, line);
}
