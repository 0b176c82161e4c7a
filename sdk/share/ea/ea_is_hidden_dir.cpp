/*
 * Tells whether the last component of a path is one of the names in g_rgszEAHiddenNames, ignoring
 * letter case: 1 yes, 0 no, -1 on failure.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int ORVAEAIsHiddenDir(const char *szName)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr, -1);
    size_t cbName = strlen(szName) + 1;
    char *szCopy = static_cast<char *>(malloc(cbName));
    if (szCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    memcpy(szCopy, szName, cbName);
    const char *szLast = szCopy;
    // Only an absolute path is cut to its last component; a relative "a/@eaDir" is compared whole
    // and gives 0.
    if (szCopy[0] == '/') {
        size_t cb = EAPathLenTrimmed(szCopy, strlen(szCopy));
        szCopy[cb] = '\0';
        char *pSlash = strrchr(szCopy, '/');
        szLast = pSlash + 1;
        if (*szLast == '\0') {
            free(szCopy);
            ORVA_ERR_SET(ORVA_ERR_EA_NO_COMPONENT);
            return -1;
        }
    }
    int ret = 0;
    // Every listed name begins with '@' or '.', so other names skip the loop.
    if (szLast[0] == '@' || szLast[0] == '.') {
        for (size_t i = 0; i < g_cEAHiddenNames; ++i) {
            if (strcasecmp(szLast, g_rgszEAHiddenNames[i]) == 0) {
                ret = 1;
                break;
            }
        }
    }
    free(szCopy);
    return ret;
}
