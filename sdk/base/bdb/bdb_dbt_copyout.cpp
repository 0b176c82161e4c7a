#include <stdlib.h>
#include <string.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" int OLIBCBdbDbtCopyout(const DBT *pDbt, void **ppData, size_t *pcbData, int fDecode)
{
    ORVA_CHECK_ARG(((void *)0) != pDbt, -1);
    ORVA_CHECK_ARG(((void *)0) != ppData, -1);
    ORVA_CHECK_ARG(NULL != pcbData, -1);
    // A buffer that came back holding an empty part has an unknown size.
    if (*ppData != nullptr && *pcbData == 0) {
        free(*ppData);
        *ppData = nullptr;
    }
    // An empty part still gets a buffer, so callers always hold one.
    if (OLIBCCheckAndRealloc(ppData, pcbData, pDbt->size > 0 ? pDbt->size : 1) != 0) {
        ORVA_LOG("OLIBCCheckAndRealloc failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    if (fDecode) {
        return OLIBCBdbDbtEncode(pDbt, ppData, pcbData);
    }
    if (pDbt->size > 0) {
        memcpy(*ppData, pDbt->data, pDbt->size);
    }
    *pcbData = pDbt->size;
    return 0;
}
