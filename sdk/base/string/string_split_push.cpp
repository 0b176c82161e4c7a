/*
 * Copies a text, lets the given function cut pieces from the copy and pushes each onto the list,
 * returning how many were pushed.
 */
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "string_internal.h"

int StringSplitPush(const char *szText, const char *szDelim, OLIBSZLIST **ppslList,
                    char *(*fnNext)(char **, const char *))
{
    std::unique_ptr<char, decltype(&free)> szCopy(StringDup(szText), &free);
    if (szCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char *szCursor = szCopy.get();
    int nPushed = 0;
    // Both cutters set the cursor to null after the last piece, and the call after that returns
    // null.
    for (char *szToken; (szToken = fnNext(&szCursor, szDelim)) != nullptr; nPushed++) {
        if (OLIBCSzListPush(ppslList, szToken) < 0) {
            // Pieces pushed before the failure stay on the list.
            return -1;
        }
    }
    return nPushed;
}
