/*
 * Removes repeated names from a comma-separated list, in place. The names become keys of a hash,
 * which keeps each once, and the keys are joined again with commas. The order afterwards is the
 * one OLIBCSzHashEnumKey yields, so callers must not rely on the old one.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/string.h"
#include "share_internal.h"

int RemoveSameUsers(char *szList)
{
    if (szList == nullptr) {
        ORVA_LOG("szUserList is NULL!!\n");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (szList[0] == '\0') {
        return 0;
    }
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(0);
    OLIBSZHASH *pshNames = OLIBCSzHashAlloc(0);
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(0);
    // Captured by reference, because the calls below take the addresses of these pointers and may
    // change them.
    orva::ScopeExit freeAll([&] {
        OLIBCSzListFree(pslNames);
        OLIBCSzHashFree(pshNames);
        OLIBCSzListFree(pslKeys);
    });
    if (pslNames == nullptr || pshNames == nullptr || pslKeys == nullptr ||
        OLIBCStrTok(szList, ",", &pslNames) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < pslNames->nItem; i++) {
        // Only the key counts; setting a repeated name again adds no second entry, so "a,b,a"
        // leaves two.
        if (OLIBCSzHashSetValue(&pshNames, pslNames->item[i], "") < 0) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    if (OLIBCSzHashEnumKey(pshNames, &pslKeys) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The result is never longer than the list it replaces.
    char *p = szList;
    for (int i = 0; i < pslKeys->nItem; i++) {
        const size_t cch = strlen(pslKeys->item[i]);
        if (i > 0) {
            *p++ = ',';
        }
        memcpy(p, pslKeys->item[i], cch);
        p += cch;
    }
    *p = '\0';
    return 0;
}
