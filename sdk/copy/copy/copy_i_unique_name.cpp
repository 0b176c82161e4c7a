/*
 * Splits a private copy of the path at its extension, then builds numbered candidates in the
 * caller's buffer until lstat reports one missing. "/a/b.tar.gz" gives "/a/b.tar (1).gz" first,
 * and ".profile" gives ".profile (1)".
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/copy.h"
#include "orva/errcheck.h"

extern "C" int ORVACopyIUniqueName(const char *szPath, char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szBuf != nullptr && cbBuf > 0, -1);
    char *szCopy = strdup(szPath);
    if (szCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeCopy([&] { free(szCopy); });
    // The extension begins at the last dot of the last component, unless
    // that dot opens the component (".profile" has none).
    const char *szName = strrchr(szCopy, '/');
    szName = szName != nullptr ? szName + 1 : szCopy;
    char *pDot = strrchr(const_cast<char *>(szName), '.');
    const char *szExt = nullptr;
    if (pDot != nullptr && pDot != szName) {
        *pDot = '\0';
        szExt = pDot + 1;
    }
    for (int i = 1; i <= 98; ++i) {
        int cb = szExt != nullptr ? snprintf(szBuf, cbBuf, "%s (%d).%s", szCopy, i, szExt)
                                  : snprintf(szBuf, cbBuf, "%s (%d)", szCopy, i);
        // snprintf returns the length it needed, so a result of cbBuf or more means the name was
        // cut.
        if (cb < 0 || cb >= cbBuf) {
            szBuf[0] = '\0';
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        struct stat st;
        // A dangling link counts as taken, and so does a name lstat fails on for another reason.
        if (lstat(szBuf, &st) != 0 && errno == ENOENT) {
            return 0;
        }
    }
    return -1;
}
