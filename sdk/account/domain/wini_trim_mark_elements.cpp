/*
 * Removes the keys that begin with '#' or ';' from the hash.
 */
#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/list.h"

extern "C" int WINITrimMarkElements(OLIBSZHASH *pshHash)
{
    ORVA_CHECK_ARG_QUIET(pshHash != nullptr, -1);
    // Keys are gathered into a list first, so that removing them does not disturb a walk over the
    // hash.
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(1024);
    if (pslKeys == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Captured by reference: the enumeration gets the address of pslKeys, and the guard frees
    // whichever list it points to at the end.
    orva::ScopeExit freeKeys([&] { OLIBCSzListFree(pslKeys); });
    if (OLIBCSzHashEnumKey(pshHash, &pslKeys) < 0) {
        return -1;
    }
    // Commented-out lines the section reader took for keys.
    for (int i = 0; i < pslKeys->nItem; i++) {
        const char *szKey = OLIBCSzListGet(pslKeys, i);
        if (szKey != nullptr && (szKey[0] == '#' || szKey[0] == ';')) {
            OLIBCSzHashRemoveKey(pshHash, szKey);
        }
    }
    return 0;
}
