/*
 * Reads lines of a key and a value, split at any byte of szSeparator, into the caller's hash: all
 * of them, or only the keys listed. The wanted keys are held in a working list that shrinks as
 * they are found, which lets the first line of a key win and ends the reading once none is left.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileGetKeys(const char *szFile, const OLIBSZLIST *pslKeys, OLIBSZHASH **ppshHash,
                                const char *szSeparator)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && ppshHash != nullptr && *ppshHash != nullptr && szSeparator != nullptr,
                         -1);
    OLIBSZLIST *pslWanted = OLIBCSzListAlloc(512);
    if (pslWanted == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeWanted([&] { OLIBCSzListFree(pslWanted); });
    Text text;
    if (uint32_t code = ReadFile(szFile, &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    if (pslKeys != nullptr && OLIBCSzListOr(&pslWanted, pslKeys, 0) == nullptr) {
        ORVA_LOG("OLIBCSzListOr() failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    // Taken before the loop, since the list also shrinks as keys are found. A null or empty
    // pslKeys asks for every key.
    const bool fAll = pslWanted->nItem == 0;
    Scratch scratch;
    Lines lines(text.View());
    std::string_view line;
    while (lines.Next(&line)) {
        if (IsComment(line)) {
            continue;
        }
        // Separators before the key are skipped, but only one is taken after it: with "=", the
        // line "==a==b" gives the key "a" and the value "=b". A line with no separator after its
        // key is passed over.
        size_t i = line.find_first_not_of(szSeparator);
        size_t j = i == std::string_view::npos ? i : line.find_first_of(szSeparator, i);
        if (j == std::string_view::npos) {
            continue;
        }
        const char *szKey = nullptr;
        const char *szValue = nullptr;
        if (!scratch.Copy2(TrimSpace(line.substr(i, j - i)), TrimSpace(line.substr(j + 1)), &szKey, &szValue)) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        int idx = -1;
        if (!fAll) {
            // The first line of a wanted key wins.
            idx = OLIBCSzListFind(pslWanted, szKey);
            if (idx < 0) {
                continue;
            }
        }
        // When every key is asked for, a repeated key is set again at each of its lines.
        if (OLIBCSzHashSetValue(ppshHash, szKey, szValue) < 0) {
            return -1;
        }
        if (!fAll) {
            // Must follow the set: a key taken off the list is not looked for again.
            OLIBCSzListRemove(pslWanted, idx);
            if (pslWanted->nItem == 0) {
                break;
            }
        }
    }
    return (*ppshHash)->nUsed;
}
