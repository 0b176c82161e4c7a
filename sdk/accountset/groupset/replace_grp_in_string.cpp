/*
 * Replaces the first whole "@group" entry of a comma-separated list. The scan goes from comma to
 * comma, compares each entry byte for byte and on a hit joins the head, the new entry and the
 * untouched tail into a new text.
 */
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/group_set.h"

// Whole entries only: a substring match would also rewrite "bob@old" (an
// LDAP user) or "@x@old" and leave a dangling "@old" behind.
extern "C" int ReplaceGrpInString(const char *szList, char **ppszNewList, const char *szOldGroup,
                                  const char *szNewGroup)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szList && ((void *)0) != ppszNewList && ((void *)0) != szOldGroup &&
                             ((void *)0) != szNewGroup && ((void *)0) == *ppszNewList,
                         -1);
    *ppszNewList = const_cast<char *>(szList);
    if (szList[0] == '\0') {
        return 0;
    }
    const std::string oldEntry = std::string("@") + szOldGroup;
    const char *pStart = szList;
    for (;;) {
        const char *pEnd = strchr(pStart, ',');
        const size_t cch = pEnd != nullptr ? static_cast<size_t>(pEnd - pStart) : strlen(pStart);
        // Comparing the lengths first keeps memcmp inside the entry and "@oldest" from matching
        // "@old".
        if (cch == oldEntry.size() && memcmp(pStart, oldEntry.data(), cch) == 0) {
            const size_t cbHead = static_cast<size_t>(pStart - szList);
            const size_t cchTail = strlen(pStart + cch);
            const size_t cchNew = strlen(szNewGroup);
            // For "a,@old,b" and "new" this is 2 for "a,", 1 for "@", 3 for "new", 2 for ",b" and
            // 1 for the terminator: 9 bytes.
            char *szOut = static_cast<char *>(malloc(cbHead + 1 + cchNew + cchTail + 1));
            // The output still points to szList here, so only a return of 1 gives the caller
            // something to free.
            if (szOut == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
                return -1;
            }
            memcpy(szOut, szList, cbHead);
            szOut[cbHead] = '@';
            memcpy(szOut + cbHead + 1, szNewGroup, cchNew);
            memcpy(szOut + cbHead + 1 + cchNew, pStart + cch, cchTail + 1);
            *ppszNewList = szOut;
            return 1;
        }
        if (pEnd == nullptr) {
            return 0;
        }
        // After a trailing comma this is the terminator: the next round sees an empty entry and
        // ends.
        pStart = pEnd + 1;
    }
}
