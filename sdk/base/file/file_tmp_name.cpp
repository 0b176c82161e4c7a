/*
 * Builds a name from a prefix, the process id and a counter; no file is created or looked for.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"

namespace {
int g_nTmpName;  // counts every call of the process
}

extern "C" int OLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(szPrefix != nullptr && szBuf != nullptr && cbBuf >= 0, -1);
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    char szSuffix[32];
    int cbSuffix = snprintf(szSuffix, sizeof(szSuffix), "%d-%d", static_cast<int>(getpid()), g_nTmpName++);
    size_t cbPrefix = strlen(szPrefix);
    // Prefix "ab" in process 12 on the first call gives "ab12-0", needing 2 + 4 + 1 = 7 bytes. A
    // refused call still uses up its number.
    if (cbPrefix + static_cast<size_t>(cbSuffix) + 1 > static_cast<size_t>(cbBuf)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    memcpy(szBuf, szPrefix, cbPrefix);
    memcpy(szBuf + cbPrefix, szSuffix, static_cast<size_t>(cbSuffix) + 1);
    return 0;
}
