// The virtual-space layer status: entry texts and the status file's lines.
// Input: a selector byte; then for even selectors an entry text, for odd
// ones a looked-up path (first line) and the status file's bytes (the rest).
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "fuzz_support.h"
#include "orva/storage.h"

namespace {

// strnlen returns cb when no terminator lies within the first cb bytes, so a text that fills the
// whole buffer counts as not ended.
bool Ended(const char *sz, size_t cb)
{
    return strnlen(sz, cb) < cb;
}

// Copies the used slots, those with a key, into a sorted map, so that two tables compare equal
// whatever slots their entries landed in.
std::map<std::string, std::string> Pairs(const OLIBSZHASH *pshHash)
{
    std::map<std::string, std::string> m;
    for (int i = 0; i < pshHash->nBuckets; i++) {
        if (pshHash->slot[i].szKey != nullptr) {
            m[pshHash->slot[i].szKey] = pshHash->slot[i].szValue;
        }
    }
    return m;
}

// The names expected to survive a write and a second parse: two fixed ones and those with a
// positive type number.
bool Known(const std::string &name)
{
    return name == "SPACE" || name == "REFERENCE" || ORVAVirtualSpaceImplTypeGet(name.c_str()) > 0;
}

void FreeEntries(VSPACE_LAYER_ENTRY *p)
{
    // The next pointer is read before its node is freed; a null list is fine.
    while (p != nullptr) {
        VSPACE_LAYER_ENTRY *pNext = p->pNext;
        free(p->szName);
        free(p->szValue);
        free(p);
        p = pNext;
    }
}

void EntryText(const std::string &text)
{
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(1024);
    VSPACE_LAYER_ENTRY *pList = nullptr;
    if (pshHash == nullptr || ORVAVirtualSpaceLayerEntryParse(text.c_str(), &pshHash, &pList) != 0) {
        abort();
    }
    // The list holds every entry in order; the hash the last value of each name.
    std::map<std::string, std::string> last;
    for (const VSPACE_LAYER_ENTRY *p = pList; p != nullptr; p = p->pNext) {
        // A value may hold a colon but not a comma, while a name may hold neither.
        if (strpbrk(p->szName, ",:") != nullptr || strchr(p->szValue, ',') != nullptr ||
            p->type != ORVAVirtualSpaceImplTypeGet(p->szName)) {
            abort();
        }
        // A repeated name overwrites: entries A=1, B=2, A=3 leave A=3 and B=2, which the hash must
        // match.
        last[p->szName] = p->szValue;
    }
    std::map<std::string, std::string> pairs = Pairs(pshHash);
    if (pList != nullptr && last != pairs) {
        abort();
    }
    // Writing the known entries and parsing them again gives them back.
    char *szText = ORVAVirtualSpaceLayerEntryToStr(pshHash);
    // No text is returned exactly when the table is empty. A table of unknown names alone must
    // still give a text, and that text must parse back to no entries.
    if ((szText == nullptr) != pairs.empty()) {
        abort();
    }
    if (szText != nullptr) {
        OLIBSZHASH *pshBack = OLIBCSzHashAlloc(1024);
        if (pshBack == nullptr || ORVAVirtualSpaceLayerEntryParse(szText, &pshBack, nullptr) != 0) {
            abort();
        }
        std::map<std::string, std::string> known;
        for (const auto &[k, v] : pairs) {
            if (Known(k)) {
                known[k] = v;
            }
        }
        if (Pairs(pshBack) != known) {
            abort();
        }
        OLIBCSzHashFree(pshBack);
        free(szText);
    }
    FreeEntries(pList);
    OLIBCSzHashFree(pshHash);
}

void StatusFile(orvafuzz::Input &in)
{
    std::string path = in.Text();
    std::string rest = in.Rest();
    orvafuzz::WriteWhole(ORVA_VSPACE_LAYER_STATUS_FILE, rest.data(), rest.size());

    char szOut[64];
    // The non-zero fill makes a missing terminator show; a zeroed buffer would hide it. Only
    // successful calls are judged.
    memset(szOut, 0xA5, sizeof(szOut));
    if (ORVAVirtualSpaceLayerSpacepathGet(path.c_str(), szOut, sizeof(szOut)) == 0 && !Ended(szOut, sizeof(szOut))) {
        abort();
    }
    VSPACE_LAYER_QUERY query = {path.data(), nullptr};
    for (int type : {1, 2, 4}) {
        // Filled again for each type, so that a terminator left by the previous call cannot pass
        // for this one's.
        memset(szOut, 0xA5, sizeof(szOut));
        if (ORVAVirtualSpaceLayerPathGet(type, &query, szOut, sizeof(szOut)) == 0 && !Ended(szOut, sizeof(szOut))) {
            abort();
        }
    }
    ORVASPACEINFO *pSpace = ORVASpaceInfoAlloc();
    // A path longer than szPath is cut here, which is why the SPACE check below compares with the
    // stored copy and not with path.
    snprintf(pSpace->szPath, sizeof(pSpace->szPath), "%s", path.c_str());
    VSPACE_LAYER_KEYSPEC byPath = {nullptr, pSpace};
    VSPACE_LAYER_KEYSPEC byKey = {path.data(), pSpace};
    // The first spec has no key text and leaves the space's path to look up by; the second passes
    // the text as key. Only the first is held to the SPACE check, as a line found by key may name
    // another space.
    for (VSPACE_LAYER_KEYSPEC *pKey : {&byPath, &byKey}) {
        OLIBSZHASH *pshHash = OLIBCSzHashAlloc(1024);
        VSPACE_LAYER_ENTRY *pList = nullptr;
        if (ORVAVirtualSpaceLayerGet(ORVA_VSPACE_LAYER_STATUS_FILE, pKey, &pshHash, &pList) == 0 && pKey == &byPath) {
            // The line found by path names that path as its space.
            const char *szSpace = OLIBCSzHashGetValue(pshHash, "SPACE");
            if (szSpace == nullptr || strcmp(szSpace, pSpace->szPath) != 0) {
                abort();
            }
        }
        // Both are released whether or not the look-up succeeded; pList starts as null, so an
        // untouched list frees nothing.
        FreeEntries(pList);
        OLIBCSzHashFree(pshHash);
    }
    if (ORVAVirtualSpaceInfoCheck(pSpace) == 0 &&
        (!Ended(pSpace->szTopLayerDev, sizeof(pSpace->szTopLayerDev)) ||
         !Ended(pSpace->szSnapOriginDev, sizeof(pSpace->szSnapOriginDev)))) {
        abort();
    }
    ORVASpaceInfoFree(pSpace);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    if ((in.Byte() & 1) == 0) {
        EntryText(orvafuzz::CText(in.Rest()));
    } else {
        StatusFile(in);
    }
    return 0;
}
