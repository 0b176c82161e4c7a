#include "ftputil_internal.h"
#include "orva/unicode.h"

namespace orva::ftputil {

int ListCaseIndex(const OLIBSZLIST *pslList, const char *szName)
{
    // The list's own case search refuses byte-sorted lists; callers' lists
    // may be sorted either way.
    for (int i = 0; i < pslList->nItem; ++i) {
        const char *szItem = pslList->item[i];
        if (szItem != pslList->pEmpty && OLIBCUnicodeUTF8StrCaseCmp(szItem, szName) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace orva::ftputil
