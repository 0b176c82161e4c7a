#include <string.h>

#include "list_internal.h"

char *OLIBCSzListIStore(OLIBSZLIST *pslList, const char *szText, size_t cbStr, int32_t *pcbUsed)
{
    char *pDest = pslList->pStrTop - cbStr;
    // The block's last byte marks holes: an empty string stored there would
    // read as a hole.
    if (pDest == pslList->pEmpty) {
        pDest--;
        pDest[1] = '\0';
    }
    memmove(pDest, szText, cbStr);
    *pcbUsed = static_cast<int32_t>(pslList->pStrTop - pDest);
    pslList->pStrTop = pDest;
    return pDest;
}
