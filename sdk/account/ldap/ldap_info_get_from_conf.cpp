/*
 * Fetches one key's value from a configuration file: the text after the key and its blanks on the
 * matching line.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ldap.h"

extern "C" int ORVALDAPInfoGetFromConf(const char *szConfFile, const char *szKey, char *szVal, uint32_t cbVal)
{
    ORVA_CHECK_ARG(((void *)0) != szConfFile, -1);
    ORVA_CHECK_ARG(((void *)0) != szKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szVal, -1);
    ORVA_CHECK_ARG(0 < cbVal, -1);
    char szLine[1024];
    const int ret = OLIBCFileGetLine(szConfFile, szKey, szLine, sizeof(szLine), OLIB_FILE_MATCH_START);
    // 0 stays distinct from -1, so that a caller can fall back on a default.
    if (ret <= 0) {
        return ret;
    }
    const char *p = szLine + strlen(szKey);
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    // A value longer than cbVal - 1 bytes is cut and still gives 1.
    snprintf(szVal, cbVal, "%s", p);
    return 1;
}
