#include <string.h>

#include "hash_internal.h"

// Does no bounds check: the caller ensures room, and cbStr includes the NUL.
char *OLIBCSzHashIStore(OLIBSZHASH *pshHash, const char *szText, size_t cbStr)
{
    char *pDest = pshHash->pFree;
    memmove(pDest, szText, cbStr);
    pshHash->pFree += cbStr;
    pshHash->cbFree -= static_cast<int32_t>(cbStr);
    return pDest;
}
