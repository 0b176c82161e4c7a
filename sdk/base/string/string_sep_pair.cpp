/*
 * Splits a "key=value" text at its first "=" and pushes the trimmed key, then the trimmed value,
 * onto a list. The work is done on a heap copy released on return, so the caller's text stays as
 * it was.
 */
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/string.h"
#include "string_internal.h"

extern "C" int OLIBCStrSepPair(const char *szText, OLIBSZLIST **ppslList)
{
    ORVA_CHECK_ARG(((void *)0) != szText, -1);
    ORVA_CHECK_ARG(((void *)0) != ppslList, -1);
    ORVA_CHECK_ARG(((void *)0) != *ppslList, -1);
    std::unique_ptr<char, decltype(&free)> szCopy(StringDup(szText), &free);
    if (szCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char *szKey = szCopy.get();
    char *szValue = strchr(szKey, '=');  // later "=" belong to the value
    // A text without "=" is refused before anything is pushed.
    ORVA_CHECK_ARG(((void *)0) != szValue, -1);
    *szValue++ = '\0';
    const int cchKey = OLIBCStrTrimSpace(szKey, nullptr);
    // Trimming also strips a pair of double quotes, so a key that is blank or just a quoted
    // nothing has length 0.
    ORVA_CHECK_ARG(0 < cchKey, -1);
    const int idxKey = OLIBCSzListPush(ppslList, szKey);
    if (idxKey < 0) {
        return -1;
    }
    // The length is not checked here: "key=" is accepted and pushes an empty value.
    OLIBCStrTrimSpace(szValue, nullptr);
    if (OLIBCSzListPush(ppslList, szValue) < 0) {
        OLIBCSzListRemove(*ppslList, idxKey);  // no half pair left behind
        return -1;
    }
    return 0;
}
