/*
 * Applies a table of renames to a comma-separated list of names. The list is split, each non-empty
 * item is looked up by its upper-case form, and a new text is joined only when an item was
 * replaced. Callers must look at the return value to know who owns the text they get.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "orva/string.h"
#include "orva/unicode.h"
#include "userset_internal.h"

// Returns 1 with a newly allocated text that the caller frees, 0 when *pszOut is szList itself and
// must not be freed, and -1 on failure. The keys of pshRenames must be upper case, because that is
// the only form looked up.
extern "C" int ORVAUserModifyListConfig(const char *szList, char **pszOut, size_t *pcbOut, OLIBSZHASH *pshRenames)
{
    ORVA_CHECK_ARG(((void *)0) != szList && ((void *)0) != pszOut && ((void *)0) != pcbOut &&
                       ((void *)0) != pshRenames,
                   -1);
    *pszOut = const_cast<char *>(szList);
    *pcbOut = strlen(szList) + 1;
    if (szList[0] == '\0') {
        return 0;
    }
    OLIBSZLIST *pslItems = OLIBCSzListAlloc(1024);
    if (pslItems == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeItems([&] { OLIBCSzListFree(pslItems); });
    if (OLIBCStrSep(szList, ",", &pslItems) < 0) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    bool fReplaced = false;
    for (int i = 0; i < pslItems->nItem; i++) {
        const char *szItem = pslItems->item[i];
        if (szItem[0] == '\0') {
            continue;
        }
        char szUpper[USER_ITEM_UPPER_SIZE];
        const int cch = OLIBCUnicodeUTF8StrUpper(szItem, szUpper, sizeof(szUpper));
        // A length equal to the buffer size already means the name was cut, and a cut name could
        // match the wrong key.
        if (cch < 0 || cch >= static_cast<int>(sizeof(szUpper))) {
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed [%s]", szItem);
            if (cch >= 0) {
                ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            }
            return -1;
        }
        const char *szNew = OLIBCSzHashGetValue(pshRenames, szUpper);
        if (szNew == nullptr) {
            continue;
        }
        if (OLIBCSzListSet(&pslItems, i, szNew) < 0) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        fReplaced = true;
    }
    // An untouched list goes back exactly as given, empty items included.
    if (!fReplaced) {
        return 0;
    }
    char *szJoined = nullptr;
    size_t cbJoined = 0;
    size_t cchUsed = 0;
    // A new text even when every item was renamed away: an empty one.
    if (OLIBCCheckAndRealloc(reinterpret_cast<void **>(&szJoined), &cbJoined, 1) != 0) {
        ORVA_LOG("OLIBCCheckAndRealloc() failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    szJoined[0] = '\0';
    for (int i = 0; i < pslItems->nItem; i++) {
        const char *szItem = pslItems->item[i];
        const size_t cchItem = strlen(szItem);
        // Empty items vanish from a rewritten list: "alice,,bob" with BOB renamed to robert
        // becomes "alice,robert".
        if (cchItem == 0) {
            continue;
        }
        const size_t cchSep = cchUsed > 0 ? 1 : 0;
        // Room for the separator, the item and the final zero: after "alice", adding "robert"
        // needs 5 + 1 + 6 + 1 = 13 bytes.
        if (OLIBCCheckAndRealloc(reinterpret_cast<void **>(&szJoined), &cbJoined, cchUsed + cchSep + cchItem + 1) !=
            0) {
            ORVA_LOG("OLIBCCheckAndRealloc() failed. orvaerr=0x%04X", OLIBCErrGet());
            free(szJoined);
            return -1;
        }
        if (cchSep != 0) {
            szJoined[cchUsed++] = ',';
        }
        memcpy(szJoined + cchUsed, szItem, cchItem);
        cchUsed += cchItem;
        szJoined[cchUsed] = '\0';
    }
    *pszOut = szJoined;
    *pcbOut = cbJoined;
    return 1;
}
