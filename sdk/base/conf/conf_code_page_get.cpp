/*
 * Reads a code page setting and turns it into its id; *pidCodePage is written only on success.
 */
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/unicode.h"

extern "C" int OLIBCCodePageGet(int kind, int *pidCodePage)
{
    ORVA_CHECK_ARG(((void *)0) != pidCodePage, -1);
    char szLang[8] = {};
    // One kind has a key of its own; any other value of kind reads "codepage".
    const char *szKey = kind == ORVA_CODEPAGE_KIND_MEDIASERVICE ? "codepage_mediaservice" : "codepage";
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szLang, sizeof(szLang), 0) <= 0) {
        return -1;
    }
    int id = OLIBCUnicodeCodePageValueParse(kind, szLang);
    if (id < 0) {
        return -1;
    }
    *pidCodePage = id;
    return 0;
}
