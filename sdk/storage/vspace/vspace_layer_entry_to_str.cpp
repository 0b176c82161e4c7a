/*
 * Turns a hash into the text form that ORVAVirtualSpaceLayerEntryParse reads. The order is fixed:
 * the space entry, the layers in table order, then the reference entry; other keys are left out.
 * The caller frees the result, and null means an empty hash or a failure.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

namespace {

// Appends the texts to the buffer; the buffer is sized so that every key
// and value of the hash fits with a separator and a ":" each.
struct Writer {
    char *p;
    // Neither checks for room nor adds a terminator: the buffer must be large enough beforehand,
    // and the text is ended once after the last entry.
    void Put(const char *sz)
    {
        size_t n = strlen(sz);
        memcpy(p, sz, n);
        p += n;
    }
    void Entry(bool fComma, const char *szName, const char *szValue)
    {
        if (fComma) {
            Put(",");
        }
        Put(szName);
        Put(":");
        Put(szValue);
    }
};

}  // namespace

extern "C" char *ORVAVirtualSpaceLayerEntryToStr(const OLIBSZHASH *pshHash)
{
    if (pshHash == nullptr || pshHash->nUsed <= 0) {
        return nullptr;
    }
    // The string area plus a separator and a ":" per key; never less than
    // the text needs, whatever the hash's inner layout.
    size_t cb = static_cast<size_t>(pshHash->cbData) + 2 * static_cast<size_t>(pshHash->nUsed) + 1;
    size_t cbNeed = 1;
    for (int i = 0; i < pshHash->nBuckets; i++) {
        const OLIBSZHASHSLOT &slot = pshHash->slot[i];
        if (slot.szKey != nullptr) {
            // The 2 covers the comma and the colon. A key ab with value xyz needs 2 + 3 + 2 = 7
            // bytes, and the starting 1 for the terminator makes 8.
            cbNeed += strlen(slot.szKey) + strlen(slot.szValue != nullptr ? slot.szValue : "") + 2;
        }
    }
    if (cb < cbNeed) {
        cb = cbNeed;
    }
    char *szText = static_cast<char *>(malloc(cb));
    if (szText == nullptr) {
        ORVA_LOG("failed to malloc, err=%m");
        return nullptr;
    }
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(orva::vspace::kHashSize);
    if (pslKeys == nullptr) {
        ORVA_LOG("failed to alloc list. [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        free(szText);
        return nullptr;
    }
    auto freeKeys = orva::ScopeExit([&] { OLIBCSzListFree(pslKeys); });
    int ret = OLIBCSzHashEnumKey(pshHash, &pslKeys);
    // No keys at all also counts as a failure, since nUsed was above 0.
    if (ret <= 0) {
        ORVA_LOG("failed to enum keys. ret=%d [0x%04X %s:%d]", ret, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        // szText has no scope guard because it is returned on success, so a failure after the
        // malloc must free it by hand.
        free(szText);
        return nullptr;
    }
    auto fHas = [&](const char *szName) { return OLIBCSzListFind(pslKeys, szName) >= 0; };

    Writer w{szText};
    if (fHas(VSPACE_ENTRY_SPACE)) {
        w.Entry(false, VSPACE_ENTRY_SPACE, OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_SPACE));
    }
    // Following the table, not the hash's slots, gives the same layers the same order whatever
    // order they were added in.
    for (const VSPACE_LAYER_IMPLEMENT *pRow = g_rgVSpaceLayerImpl; pRow->type != 0; pRow++) {
        if (fHas(pRow->szName)) {
            w.Entry(true, pRow->szName, OLIBCSzHashGetValue(pshHash, pRow->szName));
        }
    }
    if (fHas(VSPACE_ENTRY_REFERENCE)) {
        w.Entry(true, VSPACE_ENTRY_REFERENCE, OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_REFERENCE));
    }
    *w.p = '\0';
    return szText;
}
