/*
 * Looks up a bare program name in a colon-separated directory list and writes the first match, a
 * regular file that may be executed, to the caller's buffer. One function takes the list from the
 * environment, the other does the search.
 */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "proc_internal.h"

int OLIBCProcIPathFind(const char *szName, char *szPath, size_t cbPath)
{
    const char *szSearch = getenv("PATH");
    // The fallback is for an unset PATH only; an empty PATH is searched as it stands and finds
    // nothing.
    return OLIBCProcIPathFindIn(szSearch != nullptr ? szSearch : "/bin:/usr/bin", szName, szPath, cbPath);
}

int OLIBCProcIPathFindIn(const char *szSearch, const char *szName, char *szPath, size_t cbPath)
{
    // A name with a slash is already a path; these refusals return before szPath is touched.
    if (szSearch == nullptr || szName == nullptr || szName[0] == '\0' || strchr(szName, '/') != nullptr) {
        return -1;
    }
    for (const char *pch = szSearch;;) {
        const char *pchEnd = strchrnul(pch, ':');
        size_t cchDir = static_cast<size_t>(pchEnd - pch);
        // Empty and relative entries would name the working directory: a
        // program run as root must not be taken from wherever it happens to be.
        if (cchDir > 0 && pch[0] == '/') {
            // For "/bin:/usr/bin" and "ps" the first candidate is "/bin/ps". snprintf returns the
            // full length needed, so a candidate that would be cut short is skipped.
            int cch = snprintf(szPath, cbPath, "%.*s/%s", static_cast<int>(cchDir), pch, szName);
            struct stat st;
            if (cch > 0 && static_cast<size_t>(cch) < cbPath && stat(szPath, &st) == 0 &&
                S_ISREG(st.st_mode) && access(szPath, X_OK) == 0) {
                return 0;
            }
        }
        if (*pchEnd == '\0') {
            break;
        }
        pch = pchEnd + 1;
    }
    // The buffer may still hold the last rejected candidate.
    if (cbPath > 0) {
        szPath[0] = '\0';
    }
    return -1;
}
