#include <string.h>

#include "ftputil_internal.h"
#include "orva/unicode.h"

namespace orva::ftputil {

int ListCaseIndex(const OLIBSZLIST *pslList, const char *szName)
{
    // The list's own case search refuses byte-sorted lists; callers' lists
    // may be sorted either way.
    for (int i = 0; i < pslList->nItem; ++i) {
        const char *szItem = pslList->item[i];
        // The same bytes are the same name even where the collator fails
        // (text that is no UTF-8).
        if (szItem != pslList->pEmpty &&
            (strcmp(szItem, szName) == 0 || OLIBCUnicodeUTF8StrCaseCmp(szItem, szName) == 0)) {
            return i;
        }
    }
    return -1;
}

}  // namespace orva::ftputil
