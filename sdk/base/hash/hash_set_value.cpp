/*
 * Sets a key's value, in place when the new text fits over the old one, otherwise by appending it
 * to the string area. When slots or string bytes run short the table is rebuilt first, and the
 * caller's pointer is switched to the new block. On failure the caller keeps the old table
 * unchanged.
 */
#include <stdlib.h>
#include <string.h>

#include "hash_internal.h"
#include "orva/errcheck.h"

namespace {
// A rebuild frees the block: an argument that lives in it is copied first.
bool KeepOutside(OLIBSZHASH *pshHash, const char **psz, char **pszCopy)
{
    if (!OLIBCSzHashIInBlock(pshHash, *psz)) {
        return true;
    }
    *pszCopy = strdup(*psz);
    if (*pszCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    *psz = *pszCopy;
    return true;
}
}  // namespace

extern "C" int OLIBCSzHashSetValue(OLIBSZHASH **ppshHash, const char *szKey, const char *szValue)
{
    if (ppshHash == nullptr || *ppshHash == nullptr || szKey == nullptr || szValue == nullptr) {
        return -1;
    }
    OLIBSZHASH *pshHash = *ppshHash;
    int iSlot = OLIBCSzHashIFindSlot(pshHash, szKey);
    bool fHasKey = iSlot >= 0 && pshHash->slot[iSlot].szKey != nullptr;
    size_t cbValue = strlen(szValue) + 1;
    // Room is judged by the current text: after "abc" is replaced by "a", setting "abc" again
    // appends a new copy.
    if (fHasKey && cbValue <= strlen(pshHash->slot[iSlot].szValue) + 1) {
        // memmove, because szValue may be part of the very text being replaced.
        memmove(pshHash->slot[iSlot].szValue, szValue, cbValue);
        return iSlot;
    }

    size_t cbKey = strlen(szKey) + 1;
    // An existing key is not stored again, so only the value needs room.
    int64_t cbNeed = static_cast<int64_t>(cbValue) + (fHasKey ? 0 : static_cast<int64_t>(cbKey));
    int64_t nBuckets;
    int64_t cbData;
    char *szKeyCopy = nullptr;
    char *szValueCopy = nullptr;
    orva::ScopeExit freeCopies([&] {
        free(szKeyCopy);
        free(szValueCopy);
    });
    if (OLIBCSzHashIRebuildDue(pshHash, cbNeed, &nBuckets, &cbData) || iSlot < 0) {
        if (!KeepOutside(pshHash, &szKey, &szKeyCopy) || !KeepOutside(pshHash, &szValue, &szValueCopy)) {
            return -1;
        }
        pshHash = OLIBCSzHashIRebuild(pshHash, nBuckets, cbData);
        if (pshHash == nullptr) {
            return -1;
        }
        *ppshHash = pshHash;
        // The rebuild moved the keys, so the earlier slot number no longer holds.
        iSlot = OLIBCSzHashIFindSlot(pshHash, szKey);
    }

    OLIBSZHASHSLOT *pSlot = &pshHash->slot[iSlot];
    if (pSlot->szKey == nullptr) {
        pSlot->szKey = OLIBCSzHashIStore(pshHash, szKey, cbKey);
        pshHash->nUsed++;
    }
    pSlot->szValue = OLIBCSzHashIStore(pshHash, szValue, cbValue);
    return iSlot;
}
