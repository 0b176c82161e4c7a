/*
 * Splits a status text such as "a:b,c:d" into names and values. The pairs go into the hash, a
 * linked list or both, as either output may be null. The work is done on a private copy because
 * strtok_r writes into its input.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

namespace {

// A heap copy of n bytes and a terminator, or null.
char *Dup(const char *p, size_t n)
{
    char *sz = static_cast<char *>(malloc(n + 1));
    if (sz != nullptr) {
        memcpy(sz, p, n);
        sz[n] = '\0';
    }
    return sz;
}

}  // namespace

extern "C" int ORVAVirtualSpaceLayerEntryParse(const char *szText, OLIBSZHASH **ppshHash, VSPACE_LAYER_ENTRY **ppList)
{
    if (szText == nullptr || (ppshHash != nullptr && *ppshHash == nullptr)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (ppList != nullptr) {
        *ppList = nullptr;
    }
    // A failed copy must not read as "no layers": the caller would take a
    // space with layers for one without.
    char *szCopy = Dup(szText, strlen(szText));
    if (szCopy == nullptr) {
        ORVA_LOG("failed to strdup entry [%s], errno=%m", szText);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    auto freeCopy = orva::ScopeExit([&] { free(szCopy); });
    VSPACE_LAYER_ENTRY *pHead = nullptr;
    // Points at the link to fill next, so entries keep the order of the text without walking the
    // list.
    VSPACE_LAYER_ENTRY **ppTail = &pHead;
    auto freeList = orva::ScopeExit([&] { orva::vspace::EntryListFree(pHead); });

    char *pSave = nullptr;
    // strtok_r skips empty pieces: "a:b,,c:d" gives two pairs, and an empty text gives none.
    for (char *szPiece = strtok_r(szCopy, ",", &pSave); szPiece != nullptr; szPiece = strtok_r(nullptr, ",", &pSave)) {
        // The first colon splits, so "a:b:c" gives name a and value b:c. A value cannot hold a
        // comma.
        char *pColon = strchr(szPiece, ':');
        if (pColon == nullptr) {
            ORVA_LOG("bad entry [%s]", szPiece);
            // Parsing stops with result 0: earlier pairs stay in the hash, but the list is freed
            // and *ppList stays null.
            return 0;
        }
        *pColon = '\0';
        const char *szName = szPiece;
        const char *szValue = pColon + 1;
        if (ppshHash != nullptr && OLIBCSzHashSetValue(ppshHash, szName, szValue) < 0) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        if (ppList == nullptr) {
            continue;
        }
        auto *pEntry = static_cast<VSPACE_LAYER_ENTRY *>(calloc(1, sizeof(VSPACE_LAYER_ENTRY)));
        if (pEntry == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *ppTail = pEntry;
        // Linked in before its texts are copied, so freeList also covers an entry that is only
        // half filled.
        ppTail = &pEntry->pNext;
        // A name without a table row gets -1 and is still listed.
        pEntry->type = ORVAVirtualSpaceImplTypeGet(szName);
        pEntry->szName = Dup(szName, strlen(szName));
        pEntry->szValue = Dup(szValue, strlen(szValue));
        if (pEntry->szName == nullptr || pEntry->szValue == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    if (ppList != nullptr) {
        *ppList = pHead;
        // The list now belongs to the caller, who frees it with EntryListFree.
        freeList.Release();
    }
    return 0;
}
