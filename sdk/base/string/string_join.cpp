/*
 * Joins the non-null texts of an array, with a separator between them, into a heap buffer that the
 * caller owns. A first pass measures the texts and notes whether any input lies in the old buffer;
 * then the buffer is reused, grown or replaced, and a second pass copies. The caller's pointer and
 * size change together, and the size is the block's capacity, not the text's length.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "orva/string.h"

namespace {
// Addresses are compared as integers because the order of pointers into unrelated blocks is
// unspecified.
bool Inside(const char *p, const char *pBlock, size_t cbBlock)
{
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    const uintptr_t uBlock = reinterpret_cast<uintptr_t>(pBlock);
    return pBlock != nullptr && u >= uBlock && u < uBlock + cbBlock;
}
}  // namespace

extern "C" int OLIBStrJoin(const char *const *rgszItems, int nItems, const char *szSep, char **pszOut, size_t *pcbOut)
{
    // A buffer that is present must come with its size; a null one asks for a new block, whatever
    // the size says.
    if (rgszItems == nullptr || szSep == nullptr || nItems <= 0 || pszOut == nullptr || pcbOut == nullptr ||
        (*pszOut != nullptr && *pcbOut == 0)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Bad parameters!!");
        return -1;
    }
    const size_t cchSep = strlen(szSep);
    size_t cbTotal = 0;
    bool fFromOutput = Inside(szSep, *pszOut, *pcbOut);
    for (int i = 0; i < nItems; i++) {
        if (rgszItems[i] != nullptr) {
            // Counts a separator after each text, the last included, as the copy loop writes it
            // there: "a" and "b" with ", " take 6 bytes, and the terminator makes 7.
            cbTotal += strlen(rgszItems[i]) + cchSep;
            fFromOutput = fFromOutput || Inside(rgszItems[i], *pszOut, *pcbOut);
        }
    }
    // Reached when the items are all null, or all empty with an empty separator.
    if (cbTotal == 0) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("The input array is empty!!");
        return -1;
    }
    cbTotal++;

    // Texts taken from the output buffer itself are joined into a new block,
    // which then replaces it.
    char *szDst = *pszOut;
    size_t cbDst = *pcbOut;
    // Growing or overwriting the old block would destroy inputs that lie in it.
    if (szDst == nullptr || fFromOutput) {
        szDst = static_cast<char *>(malloc(cbTotal));
        cbDst = cbTotal;
        if (szDst == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            ORVA_LOG("Out of memory!!");
            return -1;
        }
    } else if (cbDst < cbTotal) {
        szDst = static_cast<char *>(OLIBCReallocf(*pszOut, cbTotal));
        if (szDst == nullptr) {
            // The old block is gone: the caller's pointer must not dangle.
            *pszOut = nullptr;
            *pcbOut = 0;
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            ORVA_LOG("Out of memory!!");
            return -1;
        }
        *pszOut = szDst;
        *pcbOut = cbDst = cbTotal;
    }

    char *p = szDst;
    for (int i = 0; i < nItems; i++) {
        if (rgszItems[i] != nullptr) {
            const size_t cch = strlen(rgszItems[i]);
            memcpy(p, rgszItems[i], cch);
            p += cch;
            memcpy(p, szSep, cchSep);
            p += cchSep;
        }
    }
    // Drops the separator after the last text: "a, b, " ends as "a, b".
    p -= cchSep;
    *p = '\0';

    // They differ only when a new block was allocated; the old one can go now that its texts have
    // been copied.
    if (szDst != *pszOut) {
        free(*pszOut);
    }
    *pszOut = szDst;
    *pcbOut = cbDst;
    return 0;
}
