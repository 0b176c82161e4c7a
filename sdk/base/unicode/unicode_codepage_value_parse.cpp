/*
 * Turns a language code and a code-page kind into a code-page id by walking the language table,
 * ignoring the case of the code.
 */
#include <strings.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

extern "C" int OLIBCUnicodeCodePageValueParse(int kind, const char *szLang)
{
    if (szLang == nullptr) {
        ORVA_LOG("Bad parameter (%d).", kind);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    for (const UnicodeLanguageRow *pRow = g_rgUnicodeLanguageTable; pRow->szCode != nullptr; pRow++) {
        if (strcasecmp(pRow->szCode, szLang) != 0) {
            continue;
        }
        switch (kind) {
        case ORVA_CODEPAGE_KIND_WIN:
        case ORVA_CODEPAGE_KIND_MEDIASERVICE:
            return pRow->idWin;
        case ORVA_CODEPAGE_KIND_SECOND:
            return pRow->idSecond;
        case ORVA_CODEPAGE_KIND_MAC:
            // The Mac id is not stored but derived: an idWin of 5 would give 5 + 17 = 22.
            return pRow->idWin + kUnicodeMacIdOffset;
        default:
            ORVA_LOG("Bad parameter (%d).", kind);
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
    }
    // An unknown language records no error, unlike the argument failures above. The kind is judged
    // only after a row matched, so a bad kind with an unknown language also ends here.
    return -1;
}
