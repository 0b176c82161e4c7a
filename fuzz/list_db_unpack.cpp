// Packed string lists as read back from a database record.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "orva/list.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    OLIBSZLIST *pslList = OLIBCListDBUnpack(pData, cb);
    if (pslList == nullptr) {
        return 0;
    }
    // A block taken must be a sound list: every item readable, and it packs
    // and unpacks to the same items.
    size_t cbAll = 0;
    for (int i = 0; i < pslList->nItem; i++) {
        cbAll += strlen(pslList->item[i]);
    }
    void *pPacked = OLIBCListDBPack(pslList, static_cast<size_t>(pslList->cbTotal));
    if (pPacked != nullptr) {
        OLIBSZLIST *pslAgain = OLIBCListDBUnpack(pPacked, static_cast<size_t>(pslList->cbTotal));
        if (pslAgain == nullptr || pslAgain->nItem != pslList->nItem) {
            abort();
        }
        for (int i = 0; i < pslList->nItem; i++) {
            if (strcmp(pslAgain->item[i], pslList->item[i]) != 0) {
                abort();
            }
        }
        OLIBCSzListFree(pslAgain);
        free(pPacked);
    }
    if (pslList->nItem > 0) {
        const char *szLast = pslList->item[pslList->nItem - 1];
        if (pslList->sortMode == OLIB_LIST_SORT_CASE) {
            OLIBCSzListCaseFind(pslList, szLast);
        } else {
            OLIBCSzListFind(pslList, szLast);
        }
    }
    OLIBCSzListPush(&pslList, "x");
    OLIBCSzListFree(pslList);
    (void)cbAll;
    return 0;
}
